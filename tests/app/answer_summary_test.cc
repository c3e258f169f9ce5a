/*
 * Hand-built result files go through app::summarizeResults and app::showResults, and the text and
 * outcome that come back are checked. resultFile places a token, a submission and a status answer
 * under their keys, so an empty argument is a step without an answer. The tests then search the
 * text for whole lines, for headings with the XML below them, or for bytes that must not appear.
 * FullXml::Omit gives the short summary, and FullXml::Include adds the complete answers and the
 * decoded original requests.
 */
#include "app/answer_summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "codec/control_characters.h"
#include "codec/utf8.h"
#include "requests/request_reader.h"

namespace {

// The arguments follow the order of a run: token exchange, submission, status query. The
// transaction ID and the key are fixed, and tests below rely on both texts: one looks for "secret"
// in the summary, another replaces "TRANSACTIONID=TX1" in place.
std::string resultFile(const std::string& token, const std::string& manage, const std::string& query) {
  // Only the three answers are Base64. The transaction ID and the key are plain text, so a test
  // can put raw bytes into the ID without encoding them.
  return "[Response]\nTokenExchange=" + base64Of(token) + "\nToManageInvoice=" + base64Of(manage) +
         "\nToQueryInvoiceStatus=" + base64Of(query) + "\nTRANSACTIONID=TX1\nTOKENEXCHANGEKEY=secret\n";
}

// An OK answer with nothing else in it. Used as a status answer it names no invoice, so a run that
// ends with it has an unknown outcome, not a finished one.
const std::string kOk = "<R xmlns=\"urn:x\"><result><funcCode>OK</funcCode></result></R>";

TEST(AnswerSummary, TellsEachAnswer) {
  using app::Outcome;
  // The lines of a case are only those that must be present; others may stand beside them. "all
  // OK" still expects Unknown, because its status answer names no invoice. Failed comes from an
  // error answer in one case and from an ABORTED invoice in the other.
  struct Case { const char* name; std::string file; Outcome outcome; std::vector<std::string> lines; } cases[] = {
      {"all OK", resultFile(
           "<TokenExchangeResponse><result><funcCode>OK</funcCode></result><tokenValidityFrom>F</tokenValidityFrom>"
           "<tokenValidityTo>T</tokenValidityTo></TokenExchangeResponse>",
           "<ns2:M xmlns:ns2=\"urn:x\"><ns2:result><ns2:funcCode>OK</ns2:funcCode></ns2:result><ns2:transactionId>TX1</ns2:transactionId></ns2:M>",
           kOk),
       Outcome::Unknown, {"Token exchange          OK", "  token valid           F .. T", "  transaction           TX1",
              "TOKENEXCHANGEKEY        (present)"}},
      {"error answer", resultFile(
           "<GeneralErrorResponse><result><funcCode>ERROR</funcCode><errorCode>INVALID_REQUEST_SIGNATURE</errorCode>"
           "<message>bad signature</message></result></GeneralErrorResponse>", kOk, kOk),
       Outcome::Failed, {"Token exchange          ERROR INVALID_REQUEST_SIGNATURE", "  message               bad signature",
                         "  check                 XML_WriteKey in config.ini is the technical user's current signing key, "
                         "copied whole"}},
      {"aborted invoice", resultFile(kOk, kOk,
           "<Q><result><funcCode>OK</funcCode></result><processingResults><processingResult><index>1</index>"
           "<invoiceStatus>ABORTED</invoiceStatus><technicalValidationMessages><validationResultCode>ERROR</validationResultCode>"
           "<validationErrorCode>SCHEMA_VIOLATION</validationErrorCode><message>no</message></technicalValidationMessages>"
           "</processingResult></processingResults></Q>"),
       Outcome::Failed, {"  invoice #1            ABORTED", "    ERROR SCHEMA_VIOLATION: no"}},
      {"not XML", resultFile("<html>proxy error", kOk, kOk), Outcome::Unknown, {"Token exchange          not XML: <html>proxy error"}},
      {"nothing answered", resultFile("", "", ""), Outcome::Unknown, {"Status query            no answer", "TRANSACTIONID           TX1"}},
  };
  for (const auto& c : cases) {
    const app::AnswerSummary summary = app::summarizeResults(c.file, app::FullXml::Omit);
    EXPECT_EQ(app::outcomeOf(summary.run), c.outcome) << c.name;
    // The added newline ties the match to the end of the line, so text following the expected
    // words fails the case. The start is not tied, and the order of the lines is not checked.
    for (const auto& line : c.lines) EXPECT_NE(summary.text.find(line + "\n"), std::string::npos) << c.name << "\n" << summary.text;
    // The exchange key may be reported as present, but its value must not reach the summary in any
    // case, including those where an answer is missing or garbled.
    EXPECT_EQ(summary.text.find("secret"), std::string::npos) << c.name;
  }
}

TEST(AnswerSummary, ReadsInterface30AnswersByNamespace) {
  // Unprefixed elements fall into the API namespace and those with ns2: into the common one. The
  // strings below choose the prefix per element, which is what the reading is tested on.
  const std::string api = "xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\" xmlns:ns2=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"";
  const std::string token = "<TokenExchangeResponse " + api + "><ns2:result><ns2:funcCode>OK</ns2:funcCode></ns2:result>"
      "<tokenValidityFrom>F</tokenValidityFrom><tokenValidityTo>T</tokenValidityTo></TokenExchangeResponse>";
  // Not well-formed requests get this, its root in the common namespace.
  const std::string exception = "<c:GeneralExceptionResponse xmlns:c=\"http://schemas.nav.gov.hu/NTCA/1.0/common\">"
      "<c:funcCode>ERROR</c:funcCode><c:errorCode>INVALID_REQUEST</c:errorCode><c:message>m</c:message>"
      "</c:GeneralExceptionResponse>";
  // The technical message has its fields in the common namespace and the business message has them
  // in the API namespace; both must be read. The last element is a decoy: its own name is in the
  // common namespace, and if it were taken it would add a line with ERROR and no code.
  const std::string status = "<QueryTransactionStatusResponse " + api + "><ns2:result><ns2:funcCode>OK</ns2:funcCode>"
      "</ns2:result><processingResults><processingResult><index>1</index><invoiceStatus>ABORTED</invoiceStatus>"
      "<technicalValidationMessages><ns2:validationResultCode>ERROR</ns2:validationResultCode>"
      "<ns2:validationErrorCode>SCHEMA_VIOLATION</ns2:validationErrorCode><ns2:message>bad</ns2:message>"
      "</technicalValidationMessages><businessValidationMessages><validationResultCode>WARN</validationResultCode>"
      "<validationErrorCode>INCORRECT_DATE</validationErrorCode><message>late</message><pointer><tag>invoiceIssueDate</tag>"
      "<value>2026-12-01</value><line>3</line></pointer></businessValidationMessages>"
      "<ns2:businessValidationMessages><ns2:validationResultCode>ERROR</ns2:validationResultCode></ns2:businessValidationMessages>"
      "</processingResult></processingResults></QueryTransactionStatusResponse>";
  const app::AnswerSummary summary = app::summarizeResults(resultFile(token, exception, status), app::FullXml::Omit);
  // Two things lead to Failed here, the refused submission and the ABORTED invoice, so this line
  // alone does not show which one decided.
  EXPECT_EQ(app::outcomeOf(summary.run), app::Outcome::Failed);
  // The loop variable is a std::string by value because the list holds character pointers, and the
  // newline is appended to it below. The last line shows a pointer's fields joined in brackets as
  // name=value.
  for (const std::string line : {"Token exchange          OK", "  token valid           F .. T",
                                 "Invoice submission      ERROR INVALID_REQUEST", "  message               m",
                                 "  invoice #1            ABORTED", "    ERROR SCHEMA_VIOLATION: bad",
                                 "    WARN INCORRECT_DATE: late [tag=invoiceIssueDate, value=2026-12-01, line=3]"}) {
    EXPECT_NE(summary.text.find(line + "\n"), std::string::npos) << line << "\n" << summary.text;
  }
  // A business message in the common namespace is not one of the service's.
  EXPECT_EQ(summary.text.find("    ERROR \n"), std::string::npos) << summary.text;

  // The right local name in another namespace is not the service's element.
  const std::string decoy = "<TokenExchangeResponse " + api + "><ns2:result><x:funcCode xmlns:x=\"urn:other\">OK</x:funcCode>"
      "</ns2:result></TokenExchangeResponse>";
  // The decoy's funcCode says OK but lies in urn:other, so the answer must be reported as having
  // none instead of as OK.
  EXPECT_NE(app::summarizeResults(resultFile(decoy, "", ""), app::FullXml::Omit).text.find("Token exchange          no funcCode"),
            std::string::npos);
}

TEST(AnswerSummary, ShowsTheWholeXmlWhenAsked) {
  const app::AnswerSummary summary = app::summarizeResults(resultFile(kOk, "", "<x>\xC5\x91</x>"), app::FullXml::Include);
  // The document must follow its heading unchanged, with its markup and the two-byte UTF-8 letter
  // in the status answer intact.
  EXPECT_NE(summary.text.find("== TokenExchange ==\n" + kOk + "\n"), std::string::npos);
  EXPECT_NE(summary.text.find("== ToQueryInvoiceStatus ==\n<x>\xC5\x91</x>\n"), std::string::npos);
}

// The service's text may hold what a terminal acts on: C0 controls (in a
// malformed answer), C1 controls such as U+009B (CSI) and line
// separators. Each is shown as an escape.
TEST(AnswerSummary, ControlCharactersOfTheServiceAreShownEscaped) {
  // The literal is split after some escapes because a hex escape takes every hex digit that
  // follows: "\x9B2J" would be read as one escape 9B2. The same holds for the "c" after A8 and the
  // "d" after 85.
  const std::string message = "a\xC2\x9B" "2Jb\xE2\x80\xA8" "c\xC2\x85" "d";
  const std::string error = "<R><result><funcCode>ERROR</funcCode><errorCode>X</errorCode><message>" + message +
                            "</message></result></R>";
  // The element is never closed, so this answer is malformed and its start is quoted in the
  // summary. That is the path by which C0 controls, which XML 1.0 does not allow, can reach the
  // text.
  std::string file = resultFile(error, "<html>\x1B]0;owned\x07\x1B[2J", "");
  // 17 is the length of "TRANSACTIONID=TX1": 13 letters, the equals sign and 3 characters.
  file.replace(file.find("TRANSACTIONID=TX1"), 17, "TRANSACTIONID=T\xC2\x9B" "1");
  for (const app::FullXml full : {app::FullXml::Omit, app::FullXml::Include}) {
    const std::string text = app::summarizeResults(file, full).text;
    EXPECT_NE(text.find("  message               a\\u009B2Jb\\u2028c\\u0085d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Invoice submission      not XML: <html>\\x1B]0;owned\\x07\\x1B[2J\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TRANSACTIONID           T\\u009B1\n"), std::string::npos) << text;
    // The raw sequences are searched in the whole text, so with FullXml::Include the copied XML is
    // covered as well as the summary lines.
    for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xE2\x80\xA8", "\xC2\x85"}) {
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
  }
}

TEST(AnswerSummary, CompressedOriginalRequestIsShownUncompressed) {
  // gzip of "<InvoiceData>\u0151</InvoiceData>", made with Python's gzip module.
  const std::string status =
      "<Q><result><funcCode>OK</funcCode></result><processingResults><processingResult><index>1</index>"
      "<invoiceStatus>DONE</invoiceStatus><compressedContentIndicator>true</compressedContentIndicator>"
      "<originalRequest>H4sIAAAAAAACA7PxzCvLz0xOdUksSbQ7OtFGH5kPANggmr4dAAAA</originalRequest>"
      "</processingResult></processingResults></Q>";
  // The indicator in the answer is true, so after Base64 the content must also be unpacked before
  // it is shown. The expected bytes C5 91 are the UTF-8 form of U+0151.
  const std::string text = app::summarizeResults(resultFile(kOk, kOk, status), app::FullXml::Include).text;
  EXPECT_NE(text.find("  invoice #1            DONE (sent compressed)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("== original request of invoice #1 ==\n<InvoiceData>\xC5\x91</InvoiceData>\n"), std::string::npos)
      << text;
}

// The original request is decoded from the text the answer holds for it,
// however that is written (lines, references, a CDATA section), and shown
// whole, its malformed UTF-8 replaced and its control characters escaped,
// however long it is.
TEST(AnswerSummary, OriginalRequestIsShownWhole) {
  // The x's fill offsets 0 to 262142, so the CR that follows is at 262143 and its LF at 262144, on
  // either side of a 256 KiB boundary. A conversion done in pieces of that size has to treat them
  // as one line break.
  std::string invoice(256 * 1024 - 1, 'x');
  // C3 opens a two-byte sequence that FF cannot continue, and FF is never valid in UTF-8, so these
  // eleven bytes need replacing.
  invoice += "\r\n\xE2\x80\xA8\xC3" + std::string(10, '\xFF') + "\x1B[2J\xC5\x91";
  invoice += std::string(300000, 'y') + "\xC2\x9B" + "tail\r";
  std::string base64 = base64Of(invoice);
  // The step is 78 because each round leaves 76 characters plus the two just inserted: breaks go
  // in at 76, 154, 232 and so on.
  for (std::size_t at = 76; at < base64.size(); at += 78) base64.insert(at, "\r\n");
  // The fourth character becomes a decimal reference: three x's encode to "eHh4", so "4" is
  // written as &#52;. Characters 24 to 53 stand in a CDATA section. The pieces cover the Base64
  // text without gap or overlap, so a correct reading gives back the same string.
  const std::string written = base64.substr(0, 3) + "&#" + std::to_string(static_cast<int>(base64[3])) + ";" +
                              base64.substr(4, 20) + "<![CDATA[" + base64.substr(24, 30) + "]]>" + base64.substr(54);
  const std::string status =
      "<Q><result><funcCode>OK</funcCode></result><processingResults><processingResult><index>1</index>"
      "<invoiceStatus>DONE</invoiceStatus><originalRequest>" + written + "</originalRequest>"
      "</processingResult></processingResults></Q>";
  const std::string text = app::summarizeResults(resultFile(kOk, kOk, status), app::FullXml::Include).text;
  const std::string heading = "\n== original request of invoice #1 ==\n";
  ASSERT_NE(text.find(heading), std::string::npos);
  // The comparison runs to the end of the text, so the original request must be the last thing
  // shown. Malformed bytes are replaced first and controls escaped second.
  EXPECT_EQ(text.substr(text.find(heading) + heading.size()),
            codec::escapeControls(codec::sanitizeUtf8(invoice), codec::LineBreaks::Keep) + "\n");
  // Nine characters: "tail", the four of \x0D and the newline. A CR at the very end without an LF
  // is escaped, not kept as a line break.
  EXPECT_EQ(text.substr(text.size() - 9), "tail\\x0D\n");
  // Its answer is shown as it is, but for the control characters.
  EXPECT_NE(text.find("== ToQueryInvoiceStatus ==\n" + codec::escapeControls(status, codec::LineBreaks::Keep) + "\n"),
            std::string::npos);
  // Without --xml the original request is not read.
  EXPECT_EQ(app::summarizeResults(resultFile(kOk, kOk, status), app::FullXml::Omit).text.find("original"),
            std::string::npos);
}

// An answer that is not UTF-8 is shown with its malformed bytes replaced,
// however short.
TEST(AnswerSummary, MalformedAnswerIsShownReplaced) {
  // The inputs are a lone invalid byte, one inside an element, and a lead byte without its
  // continuation. Each becomes EF BF BD, which is U+FFFD. The long literal below also fixes the
  // order of the sections and the blank line between them.
  const std::string text = app::summarizeResults(resultFile("\xFF", "<a>\xFF</a>", "\xC3"), app::FullXml::Include).text;
  EXPECT_NE(text.find("== TokenExchange ==\n\xEF\xBF\xBD\n\n== ToManageInvoice ==\n<a>\xEF\xBF\xBD</a>\n\n"
                      "== ToQueryInvoiceStatus ==\n\xEF\xBF\xBD\n"),
            std::string::npos)
      << text;
}

// Shown on a stream, the text is the summary's.
TEST(AnswerSummary, ShownOnAStreamAsSummarised) {
  const std::string file = resultFile(kOk, "", "<x>\xC5\x91</x>");
  std::ostringstream shown;
  const app::RecordedRun run = app::showResults(file, app::FullXml::Include, shown);
  const app::AnswerSummary summary = app::summarizeResults(file, app::FullXml::Include);
  EXPECT_EQ(shown.str(), summary.text);
  // The runs are compared by the outcome derived from them, not field by field.
  EXPECT_EQ(app::outcomeOf(run), app::outcomeOf(summary.run));
}

}  // namespace
