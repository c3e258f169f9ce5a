// A working directory without templates/: refused before anything is read,
// pointing at the installed templates only where they are.
#include "app/templates_folder.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

// Turns the outcome into a string: the refusal's own text, or "" when the check returns normally,
// so one equality covers both. An exception of another type isn't caught here and fails the test.
std::string refusalOf(const std::string& installed) {
  try {
    app::checkTemplatesFolder(installed);
  } catch (const RunRefusal& refused) {
    return refused.what();
  }
  return "";
}

TEST(TemplatesFolder, RefusalNamesTheInstalledTemplatesOnlyWhereTheyAre) {
  const ScratchDir dir;
  const std::string installed = (dir.path() / "share" / "invoice-report" / "templates").string();
  // The folder has to exist on disk for the first case, which expects it to be named; the
  // "elsewhere" path is never created, so that case gets the general text.
  std::filesystem::create_directories(installed);
  const std::string missing = "templates/: there is no such folder in the working directory; ";
  const std::string named = missing + "copy the installed templates here (cp -r " + installed +
                            " .), then put the invoice in templates/1.xml";
  const std::string none = missing + "it holds the request templates and the invoice, templates/1.xml";
  const struct {
    const char* name;
    std::string installed;
    std::string refusal;
  } cases[] = {
      {"installed templates", installed, named},
      {"installed folder missing", (dir.path() / "elsewhere" / "templates").string(), none},
      {"no installed folder", "", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusalOf(c.installed), c.refusal);
  }
  // A regular file with the right name is refused in the same words as an absent folder, so
  // existence alone is not enough.
  writeFile("templates", "a file, not the folder");
  EXPECT_EQ(refusalOf(installed), named);
  // The file must go first, as create_directory can't make a folder where a regular file stands.
  std::filesystem::remove("templates");
  std::filesystem::create_directory("templates");
  EXPECT_EQ(refusalOf(installed), "");  // an empty one: each file's step says what is missing
}

}  // namespace
