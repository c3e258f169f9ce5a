#include "files/result_file.h"
#include "files/unsaved_results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "state/run_refusal.h"

namespace {

RunState answered() {
  RunState state;
  state.tokenExchangeResponse = "abc";
  state.manageInvoiceResponse = "\xC3\xA9";
  state.queryStatusResponse = "";
  state.transactionId = "T1";
  state.exchangeToken = "tok";
  return state;
}

TEST(ResultFile, CreatesTheFileWithFiveKeys) {
  ScratchDir dir;
  files::writeResults(answered());
  EXPECT_EQ(readFile("Output.ini"),
            "[Response]\nTokenExchange=YWJj\nToManageInvoice=w6k=\nToQueryInvoiceStatus=\nTRANSACTIONID=T1\n"
            "TOKENEXCHANGEKEY=tok\n");
}

TEST(ResultFile, KeepsOtherSectionsAndKeys) {
  ScratchDir dir;
  writeFile("Output.ini", "[Mine]\r\nx=1\r\n[Response]\r\nTRANSACTIONID=old\r\nNote=keep\r\n");
  files::writeResults(answered());
  EXPECT_EQ(readFile("Output.ini"),
            "[Mine]\r\nx=1\r\n[Response]\r\nTRANSACTIONID=T1\r\nNote=keep\r\nTokenExchange=YWJj\r\n"
            "ToManageInvoice=w6k=\r\nToQueryInvoiceStatus=\r\nTOKENEXCHANGEKEY=tok\r\n");
}

TEST(ResultFile, ReadOnlyFileIsRefusedBeforeTheRunAndStaysAsItWas) {
  ScratchDir dir;
  writeFile("Output.ini", "[Response]\nTRANSACTIONID=old\n");
  const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                        std::filesystem::perms::others_read;
  std::filesystem::permissions("Output.ini", readOnly);
  try {
    files::openResultFile();
    FAIL() << "no refusal";
  } catch (const RunRefusal& e) {
    EXPECT_STREQ(e.what(), "Output.ini: the results cannot be written here (read-only); nothing was sent");
  }
  // Made read-only after the run began: the write fails, the file stays.
  std::filesystem::permissions("Output.ini", readOnly | std::filesystem::perms::owner_write);
  const files::ResultFile file = files::openResultFile();
  std::filesystem::permissions("Output.ini", readOnly);
  try {
    files::writeResults(answered(), file);
    FAIL() << "no failure";
  } catch (const RunRefusal& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Unable to write to Output.ini: ")) << e.what();
  }
  EXPECT_EQ(readFile("Output.ini"), "[Response]\nTRANSACTIONID=old\n");
  std::filesystem::permissions("Output.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Another run of the same user is waited for at most 15 minutes, as
// docs/invoice-report.md promises.
TEST(ResultFile, TheLocksPatienceIsFifteenMinutes) {
  EXPECT_EQ(files::kResultLockPatience, std::chrono::minutes(15));
}

TEST(ResultFile, LongAnswerStaysOnOneLine) {
  ScratchDir dir;
  RunState state;
  state.queryStatusResponse = std::string(8000, 'x') + "\r\n";
  files::writeResults(state);
  const std::string text = readFile("Output.ini");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

}  // namespace

namespace {

// The recovery file: its name holds the UTC time and a random part, and
// it holds the five keys as a new result file would.
TEST(UnsavedResults, NameAndContent) {
  EXPECT_EQ(files::unsavedResultsName("Output.ini", 1797349500, "k3Xq9TzA0b"),
            "Output.ini.unsaved-20261215T154500Z-k3Xq9TzA0b");
  EXPECT_EQ(files::unsavedResultsName("sub/Output.ini", 1797349500, "Z"), "Output.ini.unsaved-20261215T154500Z-Z");
  const auto names = files::randomUnsavedNames("sub/Output.ini");
  const std::string first = names();
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(Output\.ini\.unsaved-\d{8}T\d{6}Z-[A-Za-z0-9]{10})"))) << first;
  EXPECT_NE(first.substr(first.size() - 10), names().substr(first.size() - 10));
  ScratchDir dir;
  std::filesystem::create_directory("results");
  const std::string path = files::saveUnsavedResults(answered(), "results/Output.ini");
  EXPECT_EQ(path.rfind("results/Output.ini.unsaved-", 0), 0u) << path;
  EXPECT_EQ(readFile(path), "[Response]\nTokenExchange=YWJj\nToManageInvoice=w6k=\nToQueryInvoiceStatus=\n"
                            "TRANSACTIONID=T1\nTOKENEXCHANGEKEY=tok\n");
}

// Names planted beforehand by someone else (a file, a directory, a link to
// one of the user's files) are passed over untouched: the keys go to the
// next free name.
TEST(UnsavedResults, PlantedNamesAreSkipped) {
  ScratchDir dir;
  std::filesystem::create_directory("results");
  writeFile("results/planted-file", "someone else's\n");
  std::filesystem::create_directory("results/planted-directory");
  writeFile("mine.txt", "the user's own\n");
  std::error_code noLinks;
  std::filesystem::create_symlink("../mine.txt", "results/planted-link", noLinks);
  if (noLinks) writeFile("results/planted-link", "someone else's\n");
  std::vector<std::string> handedOut;
  const files::UnsavedNameSource names = [&] {
    static const char* const kNames[] = {"planted-file", "planted-directory", "planted-link", "free"};
    handedOut.push_back(kNames[handedOut.size()]);
    return handedOut.back();
  };
  EXPECT_EQ(files::saveUnsavedResults(answered(), "results/Output.ini", names), "results/free");
  EXPECT_EQ(handedOut.size(), 4u);
  EXPECT_EQ(readFile("results/planted-file"), "someone else's\n");
  EXPECT_TRUE(std::filesystem::is_empty("results/planted-directory"));
  EXPECT_EQ(readFile("mine.txt"), "the user's own\n");
  EXPECT_TRUE(readFile("results/free").starts_with("[Response]\n"));
}

// When the eight names tried beside the result file are taken, the keys
// go to the temporary directory.
TEST(UnsavedResults, AllNamesTakenBesideGoesToTheTemporaryDirectory) {
  ScratchDir dir;
  std::filesystem::create_directory("results");
  writeFile("results/taken", "x");
  int calls = 0;
  const std::string freeName = "invoice-report-test-unsaved-" + dir.path().filename().string();
  const files::UnsavedNameSource names = [&] {
    ++calls;
    return calls <= 8 ? std::string("taken") : freeName;
  };
  const std::string path = files::saveUnsavedResults(answered(), "results/Output.ini", names);
  EXPECT_EQ(calls, 9);
  // Found there by name: the two sides spell the temporary directory in
  // their own ways (separators, short names under Windows).
  const std::filesystem::path inTemporary = std::filesystem::temp_directory_path() / freeName;
  EXPECT_TRUE(std::filesystem::exists(inTemporary)) << path;
  EXPECT_TRUE(readFile(inTemporary.string()).starts_with("[Response]\n"));
  std::filesystem::remove(inTemporary);
}

}  // namespace
