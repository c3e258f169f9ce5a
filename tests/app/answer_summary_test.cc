#include "app/answer_summary.h"

#include <gtest/gtest.h>

#include "codec/base64.h"

namespace {

std::string resultFile(const std::string& token, const std::string& manage, const std::string& query) {
  return "[Response]\nTokenExchange=" + codec::encodeBase64(token) + "\nToManageInvoice=" + codec::encodeBase64(manage) +
         "\nToQueryInvoiceStatus=" + codec::encodeBase64(query) + "\nTRANSACTIONID=TX1\nTOKENEXCHANGEKEY=secret\n";
}

const std::string kOk = "<R xmlns=\"urn:x\"><result><funcCode>OK</funcCode></result></R>";

TEST(AnswerSummary, TellsEachAnswer) {
  struct Case { const char* name; std::string file; bool ok; std::vector<std::string> lines; } cases[] = {
      {"all OK", resultFile(
           "<TokenExchangeResponse><result><funcCode>OK</funcCode></result><tokenValidityFrom>F</tokenValidityFrom>"
           "<tokenValidityTo>T</tokenValidityTo></TokenExchangeResponse>",
           "<ns2:M xmlns:ns2=\"urn:x\"><ns2:result><ns2:funcCode>OK</ns2:funcCode></ns2:result><ns2:transactionId>TX1</ns2:transactionId></ns2:M>",
           kOk),
       true, {"Token exchange          OK", "  token valid           F .. T", "  transaction           TX1",
              "TOKENEXCHANGEKEY        (present)"}},
      {"error answer", resultFile(
           "<GeneralErrorResponse><result><funcCode>ERROR</funcCode><errorCode>INVALID_REQUEST_SIGNATURE</errorCode>"
           "<message>bad signature</message></result></GeneralErrorResponse>", kOk, kOk),
       false, {"Token exchange          ERROR INVALID_REQUEST_SIGNATURE", "  message               bad signature"}},
      {"aborted invoice", resultFile(kOk, kOk,
           "<Q><result><funcCode>OK</funcCode></result><processingResults><processingResult><index>1</index>"
           "<invoiceStatus>ABORTED</invoiceStatus><technicalValidationMessages><validationResultCode>ERROR</validationResultCode>"
           "<validationErrorCode>SCHEMA_VIOLATION</validationErrorCode><message>no</message></technicalValidationMessages>"
           "</processingResult></processingResults></Q>"),
       false, {"  invoice #1            ABORTED", "    ERROR SCHEMA_VIOLATION: no"}},
      {"not XML", resultFile("<html>proxy error", kOk, kOk), false, {"Token exchange          not XML: <html>proxy error"}},
      {"nothing answered", resultFile("", "", ""), false, {"Status query            no answer", "TRANSACTIONID           TX1"}},
  };
  for (const auto& c : cases) {
    const app::AnswerSummary summary = app::summarizeResults(c.file, app::FullXml::Omit);
    EXPECT_EQ(summary.allOk, c.ok) << c.name;
    for (const auto& line : c.lines) EXPECT_NE(summary.text.find(line + "\n"), std::string::npos) << c.name << "\n" << summary.text;
    EXPECT_EQ(summary.text.find("secret"), std::string::npos) << c.name;
  }
}

TEST(AnswerSummary, ShowsTheWholeXmlWhenAsked) {
  const app::AnswerSummary summary = app::summarizeResults(resultFile(kOk, "", "<x>\xC5\x91</x>"), app::FullXml::Include);
  EXPECT_NE(summary.text.find("== TokenExchange ==\n" + kOk + "\n"), std::string::npos);
  EXPECT_NE(summary.text.find("== ToQueryInvoiceStatus ==\n<x>\xC5\x91</x>\n"), std::string::npos);
}

}  // namespace
