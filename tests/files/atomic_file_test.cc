#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const char* path) {
  struct stat st {};
  stat(path, &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, NewFileIsOwnerOnlyAndExistingKeepsItsMode) {
  ScratchDir dir;
  files::replaceFileAtomically("Output.ini", "one");
  EXPECT_EQ(readFile("Output.ini"), "one");
  EXPECT_EQ(modeOf("Output.ini"), 0600u);
  chmod("Output.ini", 0640);
  files::replaceFileAtomically("Output.ini", "two");
  EXPECT_EQ(readFile("Output.ini"), "two");
  EXPECT_EQ(modeOf("Output.ini"), 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);  // no temporary left
}

TEST(AtomicFile, RefusesReadOnlyFileAndDirectoryByModeBits) {
  ScratchDir dir;
  writeFile("Output.ini", "kept");
  chmod("Output.ini", 0444);
  EXPECT_THROW(files::replaceFileAtomically("Output.ini", "new"), std::runtime_error);
  EXPECT_EQ(readFile("Output.ini"), "kept");

  fs::create_directory("locked");
  chmod("locked", 0555);
  EXPECT_THROW(files::replaceFileAtomically("locked/Output.ini", "new"), std::runtime_error);
  EXPECT_FALSE(fs::exists("locked/Output.ini"));
  EXPECT_THROW(files::replaceFileAtomically("missing-dir/Output.ini", "new"), std::runtime_error);
}

TEST(AtomicFile, WritesThroughALinkToItsTarget) {
  ScratchDir dir;
  writeFile("real.ini", "old");
  fs::create_symlink("real.ini", "Output.ini");
  files::replaceFileAtomically("Output.ini", "new");
  EXPECT_TRUE(fs::is_symlink("Output.ini"));
  EXPECT_EQ(readFile("real.ini"), "new");
}

TEST(AtomicFile, ReadsPresentAndMissingFiles) {
  ScratchDir dir;
  EXPECT_EQ(files::readFileIfPresent("absent"), std::nullopt);
  writeFile("present", std::string("a\0b", 3));
  EXPECT_EQ(files::readFileIfPresent("present"), std::string("a\0b", 3));
}

}  // namespace
