#include "files/result_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "scratch_dir.h"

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

TEST(ResultFile, ReadOnlyFileFailsAndStaysAsItWas) {
  ScratchDir dir;
  writeFile("Output.ini", "[Response]\nTRANSACTIONID=old\n");
  chmod("Output.ini", 0444);
  try {
    files::writeResults(answered());
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to write to Output.ini");
  }
  EXPECT_EQ(readFile("Output.ini"), "[Response]\nTRANSACTIONID=old\n");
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
