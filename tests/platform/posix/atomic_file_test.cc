#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/inotify.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/local_file.h"
#include "files/result_file.h"
#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const char* path) {
  struct stat st {};
  stat(path, &st);
  return st.st_mode & 07777;
}

long entriesIn(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

// Replaces the file as the result file is replaced: with the status it had
// when it was read.
void replaceFile(const std::string& path, std::string_view bytes) {
  const std::optional<platform::LocalFile> existing = platform::openLocalFile(path, 1 << 20, platform::FinalLink::Refuse);
  platform::replaceFileSafely(path, bytes, existing ? &existing->status() : nullptr);
}

TEST(AtomicFile, NewFileIsOwnerOnlyAndExistingKeepsItsMode) {
  ScratchDir dir;
  replaceFile("Output.ini", "one");
  EXPECT_EQ(readFile("Output.ini"), "one");
  EXPECT_EQ(modeOf("Output.ini"), 0600u);
  chmod("Output.ini", 0640);
  replaceFile("Output.ini", "two");
  EXPECT_EQ(readFile("Output.ini"), "two");
  EXPECT_EQ(modeOf("Output.ini"), 0640u);
  EXPECT_EQ(entriesIn("."), 1);  // no temporary left
}

TEST(AtomicFile, ContentShorterThanItsSizeLeavesTheFileAsItWas) {
  ScratchDir dir;
  writeFile("Output.ini", "kept");
  const platform::FileContent shortContent{10, [](const codec::ByteSink& sink) { sink("five!"); }};
  const std::optional<platform::LocalFile> existing = platform::openLocalFile("Output.ini", 1 << 20, platform::FinalLink::Refuse);
  EXPECT_THROW(platform::replaceFileSafely("Output.ini", shortContent, &existing->status()), std::runtime_error);
  EXPECT_EQ(readFile("Output.ini"), "kept");
  EXPECT_EQ(entriesIn("."), 1);
}

TEST(AtomicFile, ReadOnlyByModeBits) {
  ScratchDir dir;
  writeFile("Output.ini", "kept");
  chmod("Output.ini", 0444);
  EXPECT_THROW(replaceFile("Output.ini", "new"), std::runtime_error);
  EXPECT_EQ(readFile("Output.ini"), "kept");

  // A directory that cannot take a new file: an existing writable file is
  // rewritten in place, a missing one cannot be made.
  fs::create_directory("locked");
  writeFile("locked/Output.ini", "a longer old content");
  chmod("locked", 0555);
  replaceFile("locked/Output.ini", "new");
  EXPECT_EQ(readFile("locked/Output.ini"), "new");
  EXPECT_THROW(replaceFile("locked/Other.ini", "new"), std::runtime_error);
  EXPECT_FALSE(fs::exists("locked/Other.ini"));
  EXPECT_THROW(replaceFile("missing-dir/Output.ini", "new"), std::runtime_error);
}

// The in-place rewrite writes only into the file that was read: one put in
// its place meanwhile (another inode) is left alone.
TEST(AtomicFile, InPlaceRewriteRefusesAFileReplacedMeanwhile) {
  ScratchDir dir;
  fs::create_directory("locked");
  writeFile("locked/Output.ini", "read by the run");
  const std::optional<platform::LocalFile> read = platform::openLocalFile("locked/Output.ini");
  ASSERT_TRUE(read);
  writeFile("locked/other", "put in its place");
  fs::rename("locked/other", "locked/Output.ini");
  chmod("locked", 0555);
  EXPECT_THROW(platform::replaceFileSafely("locked/Output.ini", "new", &read->status()), std::runtime_error);
  chmod("locked", 0755);
  EXPECT_EQ(readFile("locked/Output.ini"), "put in its place");
}

// The result file is read again while its new content is written: by
// rename, beside it; in place, only once the new content is whole, since
// the earlier values here are shorter than the new ones and a rewrite as
// it is read would overwrite what is still to be read.
TEST(AtomicFile, TheResultFileIsEditedAsItIsReadByRenameAndInPlace) {
  ScratchDir dir;
  RunState state;
  state.tokenExchangeResponse = "<a/>";
  state.manageInvoiceResponse = std::string(300'000, 'x');
  state.transactionId = "T1";
  state.exchangeToken = "K1";
  const std::string kept = "[Other]\r\nkeep=" + std::string(200'000, 'k') + "\r\n";
  const std::string before = "[Response]\r\nTokenExchange=old\r\nToManageInvoice=" + std::string(100'000, 'o') +
                             "\r\nTRANSACTIONID=old\r\n" + kept;
  std::string manageText;
  for (int i = 0; i < 100'000; ++i) manageText += "eHh4";  // "xxx" in Base64
  const std::string after = "[Response]\r\nTokenExchange=PGEvPg==\r\nToManageInvoice=" + manageText +
                            "\r\nTRANSACTIONID=T1\r\nToQueryInvoiceStatus=\r\nTOKENEXCHANGEKEY=K1\r\n" + kept;
  for (const char* folder : {"open", "locked"}) {
    fs::create_directory(folder);
    const std::string path = std::string(folder) + "/Output.ini";
    writeFile(path, before);
    const files::ResultFile file = files::openResultFile(path);
    if (std::string(folder) == "locked") chmod(folder, 0555);
    files::writeResults(state, file);
    chmod(folder, 0755);
    EXPECT_TRUE(readFile(path) == after) << folder;
  }
}

TEST(AtomicFile, LinksAreFollowedOnlyWhenTheirOwnerMayPointThem) {
  ScratchDir dir;
  writeFile("real.ini", "old");
  fs::create_symlink("real.ini", "Output.ini");
  fs::create_symlink("sub/created.ini", "dangling.ini");
  fs::create_directory("sub");
  EXPECT_EQ(platform::resolveForWriting("Output.ini"), "real.ini");
  EXPECT_EQ(platform::resolveForWriting("dangling.ini"), "sub/created.ini");
  EXPECT_EQ(platform::resolveForWriting("plain.ini"), "plain.ini");

  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
  // A link planted by another user in a directory it does not own.
  fs::create_symlink("real.ini", "planted.ini");
  ASSERT_EQ(lchown("planted.ini", 12345, 12345), 0);
  EXPECT_THROW(platform::resolveForWriting("planted.ini"), RunRefusal);
}

TEST(AtomicFile, StaleTemporariesOfThisUserAreRemoved) {
  ScratchDir dir;
  writeFile(".Output.ini.invoice-report-Q7xk2Lm9Pa.tmp", "token from a killed run");
  writeFile(".Output.ini.invoice-report.tmp", "left by an earlier version");
  writeFile(".invoice-report.Ab12Cd", "left by an earlier version");
  writeFile(".invoice-report.keep", "not ours");
  writeFile(".invoice-report.Zz98Yy", "another user's");
  const bool otherUser = geteuid() == 0 && chown(".invoice-report.Zz98Yy", 12345, 12345) == 0;
  platform::removeStaleTemporaries("Output.ini");
  EXPECT_FALSE(fs::exists(".Output.ini.invoice-report-Q7xk2Lm9Pa.tmp"));
  EXPECT_FALSE(fs::exists(".Output.ini.invoice-report.tmp"));
  EXPECT_FALSE(fs::exists(".invoice-report.Ab12Cd"));
  EXPECT_TRUE(fs::exists(".invoice-report.keep"));
  if (!otherUser) GTEST_SKIP() << "a file of another user needs root to make";
  EXPECT_TRUE(fs::exists(".invoice-report.Zz98Yy"));
}

// The temporary file is written while it has no name: a kill in the middle
// of the write leaves nothing. Its name appears only once it is complete,
// so the directory never sees it written to.
TEST(AtomicFile, TemporaryIsNamedOnlyWhenComplete) {
  ScratchDir dir;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO), 0);
  replaceFile("Output.ini", std::string(4 << 20, 'x'));
  alignas(inotify_event) char buffer[1 << 16];
  const ssize_t n = read(watch, buffer, sizeof buffer);
  close(watch);
  ASSERT_GT(n, 0);
  std::vector<std::uint32_t> seen;
  for (char* p = buffer; p < buffer + n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(p);
    if (event->len > 0 && platform::isTemporaryNameFor("Output.ini", event->name)) seen.push_back(event->mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM));
    p += sizeof(inotify_event) + event->len;
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{IN_CREATE, IN_MOVED_FROM}));
  EXPECT_EQ(readFile("Output.ini").size(), 4u << 20);
}

// A link swapped in for Output.ini after the run checked it is not
// followed, even one the ownership rule would allow: the write must not
// copy the file it points to.
TEST(AtomicFile, LinkSwappedInAfterTheCheckIsNotFollowed) {
  ScratchDir dir;
  writeFile("secret", "SECRET\n");
  writeFile("Output.ini", "[Response]\n");
  const files::ResultFile file = files::openResultFile("Output.ini", std::chrono::milliseconds(0));
  fs::remove("Output.ini");
  fs::create_symlink(fs::absolute("secret"), "Output.ini");
  RunState state;
  EXPECT_THROW(files::writeResults(state, file), RunRefusal);
  EXPECT_EQ(readFile("secret"), "SECRET\n");
  EXPECT_TRUE(fs::is_symlink("Output.ini"));
}

// Another user swaps Output.ini between a regular file and a link to a
// file only root may read, while root writes the results, over and over:
// no write follows the link or copies the secret.
TEST(AtomicFile, LinkSwappedInALoopIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  ScratchDir dir;
  writeFile("secret", "SECRET-ROOT-ONLY\n");
  chmod("secret", 0600);
  std::atomic<bool> done{false};
  std::atomic<bool> leaked{false};
  std::jthread swapper([&] {
    std::error_code ignored;
    for (int i = 0; !done; ++i) {
      // What the other user finds in the results root wrote: only this
      // thread makes links, so a regular file here stays one while read.
      if (!fs::is_symlink("Output.ini", ignored) && readFile("Output.ini").find("SECRET") != std::string::npos)
        leaked = true;
      fs::remove("swap", ignored);
      if (i % 2 == 0) {
        fs::create_symlink(fs::absolute("secret"), "swap", ignored);
        (void)!lchown("swap", 12345, 12345);
      } else {
        writeFile("swap", "[Response]\nTRANSACTIONID=user\n");
        (void)!chown("swap", 12345, 12345);
        chmod("swap", 0666);
      }
      rename("swap", "Output.ini");
      // Pauses of every length, some long enough for a whole write, so
      // that writes land on the regular file as well as races with it.
      std::this_thread::sleep_for(std::chrono::microseconds(i % 8 == 7 ? 5000 : (i % 8) * 40));
    }
  });
  RunState state;
  state.transactionId = "ROOT";
  int written = 0;
  for (int run = 0; run < 3000 || (written < 20 && run < 20000); ++run) {
    try {
      files::writeResults(state, "Output.ini", std::chrono::milliseconds(1000));
      ++written;
    } catch (const RunRefusal&) {
      // refused: a link of another user, or one swapped in after the check
    }
  }
  done = true;
  swapper.join();
  EXPECT_GT(written, 0);
  EXPECT_FALSE(leaked);
  EXPECT_EQ(readFile("secret"), "SECRET-ROOT-ONLY\n");
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename() == "secret" || fs::is_symlink(entry.path())) continue;
    EXPECT_EQ(readFile(entry.path()).find("SECRET"), std::string::npos) << entry.path();
  }
}

}  // namespace
