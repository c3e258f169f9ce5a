#include "platform/local_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace fs = std::filesystem;

namespace {

TEST(LocalFile, ReadsRegularFilesAndTellsAbsentOnes) {
  ScratchDir dir;
  EXPECT_EQ(platform::readLocalFile("absent"), std::nullopt);
  writeFile("present", std::string("a\0b", 3));
  EXPECT_EQ(platform::readLocalFile("present"), std::string("a\0b", 3));
  fs::create_symlink("present", "own-link");
  EXPECT_EQ(platform::readLocalFile("own-link"), std::string("a\0b", 3));
  writeFile("ten", "0123456789");
  EXPECT_EQ(platform::readLocalFile("ten", 10), "0123456789");
}

// Read into memory not cleared first: all the bytes, also of a file that
// grew past its size at opening by more than one step of growth.
TEST(LocalFile, ReadsWholeUnclearedAlsoWhenItGrew) {
  ScratchDir dir;
  const std::string start("a\0b", 3);
  const std::string added(200000, 'x');
  for (const bool grows : {false, true}) {
    writeFile("file", start);
    std::optional<platform::LocalFile> file = platform::openLocalFile("file");
    ASSERT_TRUE(file);
    if (grows) writeFile("file", start + added);  // the same file, rewritten in place
    EXPECT_EQ(platform::readWholeUncleared(*file).view(), grows ? start + added : start) << grows;
  }
}

TEST(LocalFile, RefusesWhatIsNoRegularFileBeforeReading) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);  // would block a reader for ever
  fs::create_directory("directory");
  fs::create_symlink("/dev/zero", "endless");  // would never end
  writeFile("eleven", "01234567890");
  struct Case { const char* path; std::size_t limit; } cases[] = {
      {"fifo", platform::kMaxInputBytes},
      {"directory", platform::kMaxInputBytes},
      {"endless", platform::kMaxInputBytes},
      {"eleven", 10},
  };
  for (const auto& c : cases) EXPECT_THROW(platform::readLocalFile(c.path, c.limit), RunRefusal) << c.path;
}

TEST(LocalFile, UnreadableFileIsRefusedNotAbsent) {
  ScratchDir dir;
  writeFile("config.ini", "[HEAD]\n");
  chmod("config.ini", 0);
  const auto refused = [] {
    try {
      platform::readLocalFile("config.ini");
    } catch (const RunRefusal&) {
      return true;
    }
    return false;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  // Root reads a file of mode 000, so a child that has become nobody tries.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(refused() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace
