/*
 * Checks how a file is replaced on disk: which mode it ends up with, when a write is refused,
 * which symbolic links are followed, and which leftover temporaries are deleted. Each test makes a
 * ScratchDir first and then uses relative names, counting on an empty working directory.
 */
#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const char* path) {
  // If stat fails, the zeroed struct gives mode 0, which matches none of the expected modes.
  struct stat st {};
  stat(path, &st);
  return st.st_mode & 07777;
}

long entriesIn(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

TEST(AtomicFile, NewFileIsOwnerOnlyAndExistingKeepsItsMode) {
  ScratchDir dir;
  files::replaceFileSafely("Output.ini", "one");
  EXPECT_EQ(readFile("Output.ini"), "one");
  EXPECT_EQ(modeOf("Output.ini"), 0600u);
  // 0640 differs from the 0600 of a new file, so a replacement that forgot to carry the mode over
  // would show.
  chmod("Output.ini", 0640);
  files::replaceFileSafely("Output.ini", "two");
  EXPECT_EQ(readFile("Output.ini"), "two");
  EXPECT_EQ(modeOf("Output.ini"), 0640u);
  EXPECT_EQ(entriesIn("."), 1);  // no temporary left
}

TEST(AtomicFile, ReadOnlyByModeBits) {
  ScratchDir dir;
  writeFile("Output.ini", "kept");
  // Root can normally write past mode bits, so under root the refusal comes only if the code looks
  // at the bits itself.
  chmod("Output.ini", 0444);
  EXPECT_THROW(files::replaceFileSafely("Output.ini", "new"), std::runtime_error);
  EXPECT_EQ(readFile("Output.ini"), "kept");

  // A directory that cannot take a new file: an existing writable file is
  // rewritten in place, a missing one cannot be made.
  fs::create_directory("locked");
  // Longer than its replacement on purpose: a rewrite in place that did not truncate would leave
  // "newonger old content".
  writeFile("locked/Output.ini", "a longer old content");
  chmod("locked", 0555);
  files::replaceFileSafely("locked/Output.ini", "new");
  EXPECT_EQ(readFile("locked/Output.ini"), "new");
  EXPECT_THROW(files::replaceFileSafely("locked/Other.ini", "new"), std::runtime_error);
  EXPECT_FALSE(fs::exists("locked/Other.ini"));
  EXPECT_THROW(files::replaceFileSafely("missing-dir/Output.ini", "new"), std::runtime_error);
}

TEST(AtomicFile, LinksAreFollowedOnlyWhenTheirOwnerMayPointThem) {
  ScratchDir dir;
  writeFile("real.ini", "old");
  fs::create_symlink("real.ini", "Output.ini");
  fs::create_symlink("sub/created.ini", "dangling.ini");
  fs::create_directory("sub");
  EXPECT_EQ(files::resolveForWriting("Output.ini"), "real.ini");
  // The target does not exist yet. The path is still resolved to it, so that a write makes the
  // target and leaves the link alone.
  EXPECT_EQ(files::resolveForWriting("dangling.ini"), "sub/created.ini");
  EXPECT_EQ(files::resolveForWriting("plain.ini"), "plain.ini");

  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
  // A link planted by another user in a directory it does not own.
  fs::create_symlink("real.ini", "planted.ini");
  // lchown changes the link itself, where chown would follow it and change real.ini.
  ASSERT_EQ(lchown("planted.ini", 12345, 12345), 0);
  EXPECT_THROW(files::resolveForWriting("planted.ini"), RunRefusal);
}

TEST(AtomicFile, StaleTemporariesAreRemoved) {
  ScratchDir dir;
  writeFile(files::temporaryNameFor("Output.ini"), "token from a killed run");
  writeFile(".invoice-report.Ab12Cd", "left by an earlier version");
  writeFile(".invoice-report.keep", "not ours");
  files::removeStaleTemporaries("Output.ini");
  // The name is asked for again after the removal, so temporaryNameFor has to give the same name
  // for the same target each time.
  EXPECT_FALSE(fs::exists(files::temporaryNameFor("Output.ini")));
  EXPECT_FALSE(fs::exists(".invoice-report.Ab12Cd"));
  EXPECT_TRUE(fs::exists(".invoice-report.keep"));
}

}  // namespace
