#include "files/result_file.h"
#include "files/unsaved_results.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

// The recovery file: its name holds the UTC time and the process ID, and
// it holds the five keys as a new result file would.
TEST(UnsavedResults, NameAndContent) {
  EXPECT_EQ(files::unsavedResultsName("Output.ini", 1797349500, 4242), "Output.ini.unsaved-20261215T154500Z-4242");
  EXPECT_EQ(files::unsavedResultsName("sub/Output.ini", 1797349500, 7), "Output.ini.unsaved-20261215T154500Z-7");
  ScratchDir dir;
  std::filesystem::create_directory("results");
  const std::string path = files::saveUnsavedResults(answered(), "results/Output.ini");
  EXPECT_EQ(path.rfind("results/Output.ini.unsaved-", 0), 0u) << path;
  EXPECT_EQ(readFile(path), "[Response]\nTokenExchange=YWJj\nToManageInvoice=w6k=\nToQueryInvoiceStatus=\n"
                            "TRANSACTIONID=T1\nTOKENEXCHANGEKEY=tok\n");
}

}  // namespace
