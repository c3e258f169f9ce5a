#include "transport/extract_between.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractBetween, TransactionIdCases) {
  struct Case { std::string text, result; } cases[] = {
      {"<transactionId>ABC</transactionId>", "ABC"},
      {"<r><transactionId>ABC</transactionId></r>", "ABC"},
      {"<transactionId></transactionId>", ""},
      {"<transactionId>ABC", ""},
      {"</transactionId><transactionId>ABC</transactionId>", "ABC"},  // closing tag searched behind the opening one
      {"12345678901234567890</transactionId>", ""},                   // no opening tag, no value
      {"<transactionId>A</transactionId><transactionId>B</transactionId>", "A"},
      {"<TransactionId>ABC</TransactionId>", ""},
      {"<ns2:transactionId>ABC</ns2:transactionId>", ""},
      {"<transactionId> a&amp;b </transactionId>", " a&amp;b "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(transport::ExtractBetween(c.text, "<transactionId>", "</transactionId>"), c.result) << c.text;
}

TEST(ExtractBetween, TokenWithoutOpeningTagIsEmpty) {
  const std::string answer = "<TokenExchangeResponse>xxxxxxxxxx</encodedExchangeToken>";
  EXPECT_EQ(transport::ExtractBetween(answer, "<encodedExchangeToken>", "</encodedExchangeToken>"), "");
}

}  // namespace
