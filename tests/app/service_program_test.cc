// invoice-service run against a stand-in of the service: the requests it
// builds validate against the service's schema, pages and windows are
// followed and joined in order, answers are read in both of the service's
// namespace forms, and each outcome has its exit code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "aes_ecb.h"
#include "app/service_program.h"
#include "codec/base64.h"
#include "codec/gzip.h"
#include "journal/journal.h"
#include "schema_errors.h"
#include "scratch_dir.h"

namespace {

// SCHEMA_DIR_30 is a path set by the build. The one test that validates against this file skips
// itself when the file is absent.
const std::filesystem::path kSchema = std::filesystem::path(SCHEMA_DIR_30) / "api.xsd";

// XML_ChangeKey has to match the key under which the submission tests encrypt their exchange
// token; with another key the program could not read the token back. The lines for LOGIN and
// TAXNUMBER are also searched for as text by a test that replaces them, so a change here must be
// made there too.
constexpr const char* kConfig =
    "[HEAD]\nLOGIN=testuser01\nPASSWORD=password\nXML_WriteKey=sign-key-0123\nXML_ChangeKey=0123456789abcdef\n"
    "TAXNUMBER=11111111\n[SOFTWERE]\nSWID=HU11111111-TEST001\nSWNAME=service-tester\nSWOP=ONLINE_SERVICE\n"
    "SWMAINVERSION=2.5\nSWDEVNAME=Tester Kft.\nSWDEVCONTACT=dev@example.org\nSWDEVCOUNRYCODE=HU\n"
    "SWDEVTAXNUMBER=22222222\n[SERVICE]\nURL=https://localhost:1\n";

// The two forms in which the service writes its answers: the API namespace
// as the default with common: for header and result, or every namespace
// with a generated prefix.
enum class Form { Default, Prefixed };

// Builds one answer of the service from plain, unprefixed pieces: the root's name, the body that
// follows the result, and the content of the result element. The form decides which prefixes are
// written, so a test can give the same content in both. Without a fourth argument the answer is an
// OK one.
std::string answer(Form form, const std::string& root, const std::string& body, const std::string& result = "<funcCode>OK</funcCode>") {
  const std::string api = "http://schemas.nav.gov.hu/OSA/3.0/api", common = "http://schemas.nav.gov.hu/NTCA/1.0/common";
  if (form == Form::Default) {
    // The result's elements belong to the common namespace, so they get its prefix: "<funcCode>"
    // becomes "<common:funcCode>", and the closing tag likewise. The pattern ends in ">" and so
    // matches tags without attributes only. The body is left alone, as the default namespace
    // already covers it.
    std::string commonResult = std::regex_replace(result, std::regex("<(/?)(\\w+)>"), "<$1common:$2>");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns=\"" + api + "\" xmlns:common=\"" + common +
           "\"><common:header><common:requestId>R1</common:requestId></common:header><common:result>" + commonResult +
           "</common:result><software><softwareId>X</softwareId></software>" + body + "</" + root + ">";
  }
  // This pattern has no closing ">", so tags with attributes are prefixed too. It would also put
  // ns3: before a prefix that is already there, turning "<x:a" into "<ns3:x:a", which is not a
  // valid name. Bodies with prefixes of their own are therefore given in the Default form.
  const std::string prefixed = std::regex_replace(body, std::regex("<(/?)(\\w+)"), "<$1ns3:$2");
  const std::string prefixedResult = std::regex_replace(result, std::regex("<(/?)(\\w+)>"), "<$1ns2:$2>");
  // The header is empty and there is no software element, so a reader must not depend on either to
  // find the result and the body.
  return "<ns3:" + root + " xmlns:ns2=\"" + common + "\" xmlns:ns3=\"" + api + "\"><ns2:header/><ns2:result>" +
         prefixedResult + "</ns2:result>" + prefixed + "</ns3:" + root + ">";
}

// One request as the program handed it over, kept so that tests can check how many were made, in
// which order and with what values.
struct Sent {
  std::string operation;
  std::string request;
};

// A test sets answerFor, calls run with a command line, then looks at the exit code, the two
// streams and the recorded requests. No network is involved: the program gets a poster that
// records the request and answers it within the same call.
class InvoiceService : public ::testing::Test {
 public:
  // The defaults describe an answer that arrived with HTTP 200, so a body alone is enough for the
  // usual case. A transferCode other than 0 stands for a transfer that failed, as in {"", 0, 28},
  // where there is no HTTP status either.
  struct Reply {
    std::string body;
    long status = 200;
    int transferCode = 0;
  };

 protected:
  // The scratch directory is a member and exists by now, so each test starts with a fresh
  // config.ini in it. Tests that need other settings write over the file.
  void SetUp() override { writeFile("config.ini", kConfig); }

  // Runs the command line; the stand-in answers with `answerFor`.
  int run(std::vector<std::string> arguments) {
    // The streams are emptied, so they hold the last run's output only. The recorded requests are
    // not: a test that makes several runs clears sent itself when it counts them.
    out.str("");
    err.str("");
    // The program receives a function that makes the poster, and the poster captures the fixture.
    // Since answerFor is looked up at each request, a test may replace it between runs. waitClock
    // is read here, so it must be set before run is called.
    app::ServiceStreams streams{out, err, [this](const RunState&) -> service::ServicePoster {
      return [this](const service::Operation& operation, const std::string& request, std::string& holder,
                    service::NextRequest) {
        // Recorded before the answer is made, so a request is counted even when answerFor throws.
        sent.push_back({std::string(operation.name), request});
        const Reply reply = answerFor(std::string(operation.name), request);
        holder = reply.body;
        // The reply's transferCode goes in first and its HTTP status last. Every failed transfer
        // is described as "timed out", which is the text the tests expect on standard error.
        return transport::PostOutcome{reply.transferCode, true, reply.transferCode != 0 ? "timed out" : "", reply.status};
      };
    }, false, waitClock};
    return app::runInvoiceService(arguments, streams);
  }

  // Has to be set before a run that sends something, as calling an empty std::function throws.
  // Runs that must stop before sending can leave it unset.
  std::function<Reply(const std::string& operation, const std::string& request)> answerFor;
  // Default-constructed except in the test of --wait, which puts a simulated clock here.
  requests::WaitClock waitClock;
  std::vector<Sent> sent;
  std::ostringstream out, err;
  ScratchDir dir;
};

// Forgets what earlier runs in the directory sent: each case of a table
// is a first submission.
void forgetJournal() {
  // The names with -wal and -shm are the side files SQLite keeps beside a database in WAL mode;
  // they go together with the database they belong to. Removing a file that does not exist is no
  // error, so the first case of a table can call this too.
  for (const char* name : {"invoice-service.journal", "invoice-service.journal-wal", "invoice-service.journal-shm"}) {
    std::filesystem::remove(name);
  }
}

// The text of the first element of that local name in the request.
std::string valueIn(const std::string& request, const std::string& name) {
  // The prefix is optional and attributes are not allowed for: the name must be followed directly
  // by ">". The text ends at the next "<" and is returned as written, with references left
  // undecoded. An absent element and an empty one both give an empty string.
  std::smatch found;
  if (!std::regex_search(request, found, std::regex("<(?:\\w+:)?" + name + ">([^<]*)<"))) return "";
  return found[1];
}

// A minimal OK answer of each operation.
InvoiceService::Reply okAnswer(const std::string& operation, const std::string&) {
  // Turns the operation's name into the root of its answer: "queryTaxpayer" gives
  // "QueryTaxpayerResponse".
  const std::string root = std::string(1, static_cast<char>(std::toupper(operation[0]))) + operation.substr(1) + "Response";
  std::string body;
  // The listings report page 1 of 1, so a run stops after one request per range. Operations
  // without a line here, such as the status query and the invoice query, get an empty body, which
  // the program takes as an OK answer that found nothing.
  if (operation == "queryTransactionList") body = "<transactionListResult><currentPage>1</currentPage><availablePage>1</availablePage></transactionListResult>";
  if (operation == "queryInvoiceDigest") body = "<invoiceDigestResult><currentPage>1</currentPage><availablePage>1</availablePage></invoiceDigestResult>";
  if (operation == "queryInvoiceChainDigest") body = "<invoiceChainDigestResult><currentPage>1</currentPage><availablePage>1</availablePage></invoiceChainDigestResult>";
  if (operation == "queryInvoiceCheck") body = "<invoiceCheckResult>false</invoiceCheckResult>";
  if (operation == "queryTaxpayer") body = "<taxpayerValidity>false</taxpayerValidity>";
  return {answer(Form::Default, root, body)};
}

TEST_F(InvoiceService, EveryRequestValidatesAgainstTheSchema) {
  // Skipped, not failed, where the schema is not installed, so a passing test run does not by
  // itself show that the requests were validated.
  if (!std::filesystem::exists(kSchema)) GTEST_SKIP() << "the service schema is not at " << kSchema;
  answerFor = okAnswer;
  // Between them the commands use each query subcommand and many of the options that add elements
  // to the request. Some values are chosen for what they do to the XML: "<&>" must be escaped, the
  // accented name must stay valid UTF-8, and a time with the offset +01:00 must end up in a form
  // the schema accepts.
  const std::vector<std::vector<std::string>> commands = {
      {"taxpayer", "12345678-2-41"},
      {"status", "4Z4FZ4ZQLGQ5LWC1", "--originals", "."},
      {"transactions", "--from", "2026-01-01", "--to", "2026-03-01", "--status", "SAVED"},
      {"digest", "--inbound", "--issued", "2026-01-01", "2026-01-31", "--tax-number", "87654321", "--name",
       "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 Kft", "--category", "NORMAL", "--payment-method", "CARD", "--currency",
       "HUF", "--source", "XML"},
      {"digest", "--outbound", "--inserted", "2026-01-01T00:00:00Z", "2026-01-02T10:00:00+01:00"},
      {"digest", "--outbound", "--original-number", "INV/2026/1 <&>"},
      {"invoice", "INV/2026/1", "--inbound", "--supplier", "87654321", "--batch-index", "2"},
      {"check", "INV/2026/1", "--outbound"},
      {"chain", "INV/2026/1", "--inbound", "--tax-number", "87654321241"},
  };
  for (const auto& command : commands) {
    sent.clear();
    // Exit code 0 is expected although several of the answers found nothing: an empty result is a
    // valid answer, not a failure.
    EXPECT_EQ(run(command), 0) << command[0] << ": " << err.str();
    // Without this check a command that sent nothing would pass, as the loop below would have
    // nothing to validate.
    ASSERT_FALSE(sent.empty()) << command[0];
    for (const Sent& s : sent) EXPECT_EQ(schemaErrors(kSchema, s.request), "") << s.request;
  }
}

// Two windows of three and two pages; the items in the service's order,
// answers alternating between the two namespace forms.
TEST_F(InvoiceService, FollowsEveryPageOfEveryWindowAndJoinsThem) {
  int answered = 0;
  answerFor = [&](const std::string&, const std::string& request) {
    const std::string from = valueIn(request, "dateFrom");
    const int window = from == "2026-01-01" ? 1 : 2;
    const int pages = window == 1 ? 3 : 2;
    const std::string page = valueIn(request, "page");
    // The invoice number names its origin, such as W1P3 for the third page of the first window,
    // which makes a lost, doubled or misplaced page visible in the joined list.
    const std::string item = "<invoiceDigest><invoiceNumber>W" + std::to_string(window) + "P" + page +
                             "</invoiceNumber><invoiceNetAmount>1000.50</invoiceNetAmount>"
                             "<completenessIndicator>false</completenessIndicator></invoiceDigest>";
    // The counter rises before the test, so the first answer is in the Default form, the second is
    // Prefixed, and so on. The pages of one window thus arrive in different forms and must still
    // join.
    return Reply{answer(++answered % 2 == 0 ? Form::Prefixed : Form::Default, "QueryInvoiceDigestResponse",
                        "<invoiceDigestResult><currentPage>" + page + "</currentPage><availablePage>" +
                            std::to_string(pages) + "</availablePage>" + item + "</invoiceDigestResult>")};
  };
  ASSERT_EQ(run({"--json", "digest", "--outbound", "--issued", "2026-01-01", "2026-02-10"}), 0) << err.str();
  std::vector<std::string> asked;
  for (const Sent& s : sent) asked.push_back(valueIn(s.request, "dateFrom") + "/" + valueIn(s.request, "dateTo") + "#" + valueIn(s.request, "page"));
  // A window is 35 days with both ends counted: January 1 to February 4 is 31 + 4 days. The next
  // one starts on the following day and takes the 6 that remain. The windows do not overlap, so no
  // day is asked for twice.
  EXPECT_EQ(asked, (std::vector<std::string>{"2026-01-01/2026-02-04#1", "2026-01-01/2026-02-04#2",
                                             "2026-01-01/2026-02-04#3", "2026-02-05/2026-02-10#1",
                                             "2026-02-05/2026-02-10#2"}));
  const auto json = nlohmann::json::parse(out.str());
  std::vector<std::string> numbers;
  for (const auto& item : json["invoiceDigestResult"]["invoiceDigest"]) numbers.push_back(item["invoiceNumber"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"W1P1", "W1P2", "W1P3", "W2P1", "W2P2"}));
  // A page number means nothing once the pages are joined, so it must be gone from the result.
  EXPECT_FALSE(json["invoiceDigestResult"].contains("currentPage"));
  EXPECT_EQ(json["invoiceDigestResult"]["invoiceDigest"][0]["invoiceNetAmount"], 1000.5);
  // Parsing gives 1000.5 for both 1000.5 and 1000.50. Only the raw text shows that the amount was
  // passed on as the service wrote it and not through a floating-point number.
  EXPECT_NE(out.str().find("\"invoiceNetAmount\": 1000.50,"), std::string::npos);  // the service's digits
  EXPECT_EQ(json["invoiceDigestResult"]["invoiceDigest"][0]["completenessIndicator"], false);
}

// Exit code 1 is the service's own refusal, 2 a command line that cannot be used, and 3 the lack
// of a usable answer or a local failure such as a missing configuration. The number of requests is
// checked as well, since a wrong command line must not send anything.
TEST_F(InvoiceService, EachOutcomeHasItsExitCode) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    Reply reply;
    int exitCode;
    std::size_t requests;
    const char* error;  // expected on standard error
  };
  // Each child declares the common namespace as its own default, a third way of writing what a
  // prefix would say. The text passes through answer unchanged only in the Default form.
  const std::string validation =
      "<technicalValidationMessages><validationResultCode xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\">ERROR"
      "</validationResultCode><validationErrorCode xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\">SCHEMA_VIOLATION"
      "</validationErrorCode><message xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\">bad taxNumber</message>"
      "</technicalValidationMessages>";
  // The refused range of transactions spans more than 35 days and still expects a single request:
  // this listing is sent as it was given, unlike the digest, which is cut into windows. The hints
  // in parentheses are the program's own words after the service's message. Where the expected
  // error is null, only the exit code, the number of requests and the line count are checked.
  const Case cases[] = {
      {"error answer", {"taxpayer", "12345678"},
       {answer(Form::Default, "GeneralErrorResponse", validation,
               "<funcCode>ERROR</funcCode><errorCode>INVALID_REQUEST</errorCode><message>Hibás kérés</message>"), 400},
       1, 1,
       "INVALID_REQUEST: Hibás kérés; SCHEMA_VIOLATION: bad taxNumber (check config.ini's LOGIN (6 to 15 letters and "
       "digits), TAXNUMBER (8 digits) and SWID (18 characters of 0-9, A-Z and -), and the templates (a request body "
       "over 10 MB gets INVALID_REQUEST too))\n"},
      {"exception answer", {"check", "A1", "--outbound"},
       {"<GeneralExceptionResponse xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"><funcCode>ERROR</funcCode>"
        "<errorCode>OPERATION_FAILED</errorCode><message>try later</message></GeneralExceptionResponse>", 500},
       1, 1, "OPERATION_FAILED: try later\n"},
      {"a gateway's page in place of the answer", {"check", "A1", "--outbound"}, {"<html>Bad gateway</html>\n", 502},
       3, 1, "invoice-service: queryInvoiceCheck: HTTP 502 with html in no namespace, where the service answers "
             "QueryInvoiceCheckResponse or an error\n"},
      {"a gateway's text", {"check", "A1", "--outbound"}, {"Bad gateway\r\n", 502}, 3, 1,
       "invoice-service: queryInvoiceCheck: HTTP 502 with a body that is not XML, not one of the service's "
       "answers: Bad gateway\n"},
      {"an OK answer under an HTTP error", {"taxpayer", "12345678"},
       {answer(Form::Prefixed, "QueryTaxpayerResponse", "<taxpayerValidity>false</taxpayerValidity>"), 500}, 3, 1,
       "invoice-service: queryTaxpayer: HTTP 500 with an OK QueryTaxpayerResponse: the service gives no OK answer "
       "under an error status\n"},
      {"another operation's answer", {"taxpayer", "12345678"},
       {answer(Form::Default, "QueryInvoiceCheckResponse", "<invoiceCheckResult>true</invoiceCheckResult>")}, 3, 1,
       "invoice-service: queryTaxpayer: HTTP 200 with QueryInvoiceCheckResponse, where the service answers "
       "QueryTaxpayerResponse or an error\n"},
      {"the answer in a foreign namespace", {"taxpayer", "12345678"},
       {"<QueryTaxpayerResponse xmlns=\"http://schemas.nav.gov.hu/OSA/2.0/api\"><taxpayerValidity>false"
        "</taxpayerValidity></QueryTaxpayerResponse>"},
       3, 1,
       "invoice-service: queryTaxpayer: HTTP 200 with QueryTaxpayerResponse in the namespace "
       "http://schemas.nav.gov.hu/OSA/2.0/api, where the service answers QueryTaxpayerResponse or an error\n"},
      {"an error answer that says OK", {"taxpayer", "12345678"},
       {answer(Form::Default, "GeneralErrorResponse", "")}, 3, 1,
       "invoice-service: queryTaxpayer: HTTP 200 with GeneralErrorResponse whose funcCode is \"OK\"\n"},
      {"range over 35 days refused", {"transactions", "--from", "2026-01-01", "--to", "2026-03-01"},
       {answer(Form::Prefixed, "QueryTransactionListResponse", "",
               "<funcCode>ERROR</funcCode><errorCode>BAD_QUERY_PARAM_RANGE_EXCEEDED</errorCode><message>x</message>")},
       1, 1, "BAD_QUERY_PARAM_RANGE_EXCEEDED: x (check the range: the service takes at most 35 days at a time)\n"},
      {"no answer", {"taxpayer", "12345678"}, {"", 0, 28}, 3, 1, "invoice-service: no answer from the service to queryTaxpayer: timed out\n"},
      {"an answer that is not the service's", {"taxpayer", "12345678"}, {"hello", 200}, 3, 1, nullptr},
      {"an empty answer", {"taxpayer", "12345678"}, {"", 200}, 3, 1,
       "invoice-service: queryTaxpayer: HTTP 200 with no body, not one of the service's answers\n"},
      {"supplier with outbound", {"invoice", "A1", "--outbound", "--supplier", "12345678"}, {}, 2, 0, nullptr},
      {"both directions", {"check", "A1", "--outbound", "--inbound"}, {}, 2, 0, nullptr},
      {"malformed date", {"transactions", "--from", "2026-13-01", "--to", "2026-12-01"}, {}, 2, 0, nullptr},
      {"reversed range", {"digest", "--inbound", "--issued", "2026-02-01", "2026-01-01"}, {}, 2, 0, nullptr},
      {"two ways to choose", {"digest", "--inbound", "--issued", "2026-01-01", "2026-01-02", "--original-number", "A"}, {}, 2, 0, nullptr},
      {"unknown option", {"taxpayer", "12345678", "--fast"}, {}, 2, 0, nullptr},
      {"unknown subcommand", {"taxpayers", "12345678"}, {}, 2, 0, nullptr},
      {"missing value", {"status"}, {}, 2, 0, nullptr},
      {"short name", {"digest", "--inbound", "--original-number", "A", "--name", "Kft"}, {}, 2, 0, nullptr},
      {"no config", {"--config", "missing.ini", "taxpayer", "12345678"}, {}, 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    sent.clear();
    // Every request of a case gets the same reply. For cases that expect no request the reply is
    // left empty and is not used.
    answerFor = [&](const std::string&, const std::string&) { return c.reply; };
    EXPECT_EQ(run(c.command), c.exitCode) << c.name << ": " << err.str();
    EXPECT_EQ(sent.size(), c.requests) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(err.str(), c.error) << c.name;
    }
    // A usage error or a failure without an answer must be told in exactly one line, even when the
    // body it quotes ended in a line break of its own. Refusals by the service, with exit code 1,
    // are left out of this rule.
    if (c.exitCode >= 2) {
      const std::string told = err.str();
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << c.name << ": " << told;
    }
  }
}

// --since and the words of a range reach the request as the range they
// name: two hours back from now; today from its first second to now.
TEST_F(InvoiceService, RelativeRangesAreSentAsTheirMoments) {
  struct Case {
    std::vector<std::string> command;
    long seconds;  // dateTimeTo - dateTimeFrom, at least
    long slack;    // and at most this much more (the clock moves on; a day has 23 to 25 hours)
  };
  // A bare number after --since counts minutes, so 90 is 5400 seconds. "now" to "now" may span one
  // second, as the clock can move between the two readings. Yesterday's first second to today's
  // last is 2 * 86400 - 1 = 172799 seconds; a change to or from summer time moves that by an hour,
  // so 169199 to 176399 is accepted.
  const Case cases[] = {
      {{"transactions", "--since", "2h"}, 2 * 3600, 0},
      {{"transactions", "--since", "90"}, 90 * 60, 0},
      {{"transactions", "--from", "now", "--to", "now"}, 0, 1},
      {{"transactions", "--from", "yesterday", "--to", "today"}, 2 * 86400 - 1 - 3600, 7200},
  };
  answerFor = okAnswer;
  // Seconds since the epoch of 2026-12-15T10:00:00Z.
  const auto momentOf = [](const std::string& text) {
    // The fields are read at fixed positions: the year at 0, the month at 5, the day at 8, then
    // the time from 11. Whatever follows the seconds is ignored, which is enough because only the
    // difference of two moments is used.
    const auto number = [&](std::size_t at, std::size_t width) { return std::stoi(text.substr(at, width)); };
    // The conversion to sys_days does the calendar arithmetic, so month lengths and leap years
    // need no code here.
    const std::chrono::sys_days day = std::chrono::year(number(0, 4)) / number(5, 2) / number(8, 2);
    return static_cast<long>(day.time_since_epoch().count()) * 86400 + number(11, 2) * 3600L + number(14, 2) * 60L +
           number(17, 2);
  };
  for (const Case& c : cases) {
    sent.clear();
    ASSERT_EQ(run(c.command), 0) << c.command[1] << ": " << err.str();
    ASSERT_EQ(sent.size(), 1u) << c.command[1];
    // Both ends are taken from the request that was sent, not from the program's output, so the
    // check covers what the service would really be asked.
    const long span = momentOf(valueIn(sent[0].request, "dateTimeTo")) - momentOf(valueIn(sent[0].request, "dateTimeFrom"));
    EXPECT_GE(span, c.seconds) << c.command[1] << " " << c.command[2];
    EXPECT_LE(span, c.seconds + c.slack) << c.command[1] << " " << c.command[2];
  }
}

// The user header's values that the service's schema would refuse are
// refused by their keys before anything is sent.
TEST_F(InvoiceService, UserValuesAreRefusedByTheirKeysBeforeSending) {
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // null: taken
  };
  // A login of blanks counts as empty. A tax number is refused when it is too short, when it
  // carries the longer form with hyphens, and when it is missing. The last row shows that a
  // changed number with 8 digits is accepted, so the refusals come from the value and not from the
  // replacement.
  const Case cases[] = {
      {"LOGIN=testuser01", "LOGIN=", "config.ini: [HEAD] LOGIN is empty; it must be the technical user's login; nothing was sent"},
      {"LOGIN=testuser01", "LOGIN=  ", "config.ini: [HEAD] LOGIN is empty; it must be the technical user's login; nothing was sent"},
      {"TAXNUMBER=11111111", "TAXNUMBER=1111111",
       "config.ini: [HEAD] TAXNUMBER is \"1111111\"; it must be the taxpayer's 8-digit tax number; nothing was sent"},
      {"TAXNUMBER=11111111", "TAXNUMBER=11111111-2-41",
       "config.ini: [HEAD] TAXNUMBER is \"11111111-2-41\"; it must be the taxpayer's 8-digit tax number; nothing was sent"},
      {"TAXNUMBER=11111111", "TAXNUMBER=", "config.ini: [HEAD] TAXNUMBER is \"\"; it must be the taxpayer's 8-digit tax number; nothing was sent"},
      {"TAXNUMBER=11111111", "TAXNUMBER=22222222", nullptr},
  };
  answerFor = okAnswer;
  for (const Case& c : cases) {
    std::string config = kConfig;
    // Replaces the first occurrence. The text must be in kConfig: otherwise find gives npos and
    // replace throws, which ends the test instead of quietly testing the unchanged configuration.
    config.replace(config.find(c.from), std::string(c.from).size(), c.to);
    writeFile("config.ini", config);
    sent.clear();
    const int exitCode = run({"taxpayer", "12345678"});
    if (c.error == nullptr) {
      EXPECT_EQ(exitCode, 0) << c.to << ": " << err.str();
      continue;
    }
    // A fault in config.ini is a local failure with exit code 3, not a usage error with 2, as the
    // command line itself was fine.
    EXPECT_EQ(exitCode, 3) << c.to;
    EXPECT_TRUE(sent.empty()) << c.to;
    EXPECT_EQ(err.str(), std::string("invoice-service: ").append(c.error).append("\n")) << c.to;
  }
}

// With --json, standard output is one JSON document whatever the end: a
// failure puts its "error" there (code, message, exit code), beside what
// the command had to show; an answer that matched nothing says so.
TEST_F(InvoiceService, JsonTellsEveryEndOnStandardOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::vector<Reply> replies;  // one per request, in order
    int exitCode;
    const char* code;       // error.code; null: no "error"
    const char* message;    // error.message; null: not checked
    const char* shownKey;   // a key the document holds beside "error"; null: none expected
  };
  // The page says that 2 are available, so the program must ask for another. That second request
  // is the one refused in the case of the cut listing.
  const std::string page1 = answer(Form::Default, "QueryTransactionListResponse",
                                   "<transactionListResult><currentPage>1</currentPage><availablePage>2</availablePage>"
                                   "<transaction><transactionId>T1</transactionId></transaction></transactionListResult>");
  const Reply rangeRefused{answer(Form::Prefixed, "QueryTransactionListResponse", "",
                                 "<funcCode>ERROR</funcCode><errorCode>BAD_QUERY_PARAM_RANGE_EXCEEDED</errorCode>"
                                 "<message>too long</message>"), 400};
  // A refusal at the first page is exit code 1 with nothing beside the error. The same refusal at
  // the second page is 3, and the transactions already received are shown with it, so a caller can
  // tell a partial list from none. The --json option counts before and after the subcommand, and
  // also when the rest of the command line is wrong. A query that matched nothing is a success
  // with "found" set to false.
  const Case cases[] = {
      {"the service's refusal", {"--json", "taxpayer", "12345678"},
       {{answer(Form::Default, "GeneralErrorResponse", "",
                "<funcCode>ERROR</funcCode><errorCode>INVALID_SECURITY_USER</errorCode><message>Helytelen</message>"), 401}},
       1, "INVALID_SECURITY_USER", "Helytelen", nullptr},
      {"the service's exception", {"check", "A1", "--outbound", "--json"},
       {{"<GeneralExceptionResponse xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"><funcCode>ERROR</funcCode>"
         "<errorCode>OPERATION_FAILED</errorCode><message>try later</message></GeneralExceptionResponse>", 500}},
       1, "OPERATION_FAILED", "try later", nullptr},
      {"a listing refused at its first page", {"--json", "transactions", "--from", "2026-01-01", "--to", "2026-01-02"},
       {rangeRefused}, 1, "BAD_QUERY_PARAM_RANGE_EXCEEDED", "too long", nullptr},
      {"a listing cut at its second page", {"--json", "transactions", "--from", "2026-01-01", "--to", "2026-01-02"},
       {{page1}, rangeRefused}, 3, "BAD_QUERY_PARAM_RANGE_EXCEEDED", "too long", "transactionListResult"},
      {"no answer", {"--json", "taxpayer", "12345678"}, {{"", 0, 28}}, 3, "NO_ANSWER",
       "no answer from the service to queryTaxpayer: timed out", nullptr},
      {"a gateway's page", {"--json", "taxpayer", "12345678"}, {{"<html>Bad gateway</html>\n", 502}}, 3, "NO_ANSWER",
       nullptr, nullptr},
      {"no config.ini", {"--json", "--config", "missing.ini", "taxpayer", "12345678"}, {}, 3, "LOCAL_FAILURE", nullptr,
       nullptr},
      {"an unknown subcommand", {"--json", "taxpayers"}, {}, 2, "USAGE",
       "unknown subcommand \"taxpayers\" (see invoice-service --help)", nullptr},
      {"a global option given twice", {"--config", "a.ini", "--json", "--config", "b.ini", "taxpayer", "1"}, {}, 2,
       "USAGE", "--config is given twice", nullptr},
      {"a malformed date", {"transactions", "--from", "2026-13-01", "--to", "today", "--json"}, {}, 2, "USAGE",
       nullptr, nullptr},
      {"nothing matched: no transaction", {"--json", "status", "4Z4FZ4ZQLGQ5LWC1"},
       {{answer(Form::Default, "QueryTransactionStatusResponse", "")}}, 0, nullptr, nullptr, "found"},
      {"nothing matched: no invoice", {"--json", "invoice", "A1", "--inbound"},
       {{answer(Form::Prefixed, "QueryInvoiceDataResponse", "")}}, 0, nullptr, nullptr, "found"},
      {"nothing matched: no digest", {"--json", "digest", "--outbound", "--original-number", "A1"},
       {okAnswer("queryInvoiceDigest", "")}, 0, nullptr, nullptr, "found"},
  };
  for (const Case& c : cases) {
    std::size_t asked = 0;
    answerFor = [&](const std::string&, const std::string&) {
      // A request beyond the listed replies fails as a transfer instead of reading past the end of
      // the vector, so an unexpected request shows up as a wrong exit code.
      return asked < c.replies.size() ? c.replies[asked++] : Reply{"", 0, 7};
    };
    EXPECT_EQ(run(c.command), c.exitCode) << c.name << ": " << err.str();
    nlohmann::json document;
    // The parser rejects text after the document, so this also fails when a message is written to
    // standard output beside the JSON.
    ASSERT_NO_THROW(document = nlohmann::json::parse(out.str())) << c.name << ": " << out.str();
    ASSERT_TRUE(document.is_object()) << c.name;
    if (c.code == nullptr) {
      EXPECT_FALSE(document.contains("error")) << c.name << ": " << out.str();
    } else {
      ASSERT_TRUE(document.contains("error")) << c.name << ": " << out.str();
      // The exit code is repeated inside the error, and the two must agree.
      EXPECT_EQ(document["error"]["code"], c.code) << c.name;
      EXPECT_EQ(document["error"]["exitCode"], c.exitCode) << c.name;
      if (c.message != nullptr) {
        EXPECT_EQ(document["error"]["message"], c.message) << c.name;
      }
    }
    if (c.shownKey != nullptr) {
      EXPECT_TRUE(document.contains(c.shownKey)) << c.name << ": " << out.str();
    }
    if (c.shownKey != nullptr && std::string(c.shownKey) == "found") {
      EXPECT_EQ(document["found"], false) << c.name;
    }
  }
}

// A submission is not taken only where the service says so in its own
// error answer; anything else after the request left leaves its outcome
// unknown. The transaction ID is one element of the API namespace holding
// text, and the token likewise.
TEST_F(InvoiceService, SubmissionIsTakenOrRefusedOnlyOnTheServicesWord) {
  writeFile("a.xml", readFile(std::filesystem::path(SOURCE_DIR) / "templates-3.0" / "1.xml"));
  // The plain token is 16 bytes, exactly one AES block. PKCS#7 padding then adds a full block of
  // 16 bytes with the value 16, written here by hand because aes128Ecb is given the padded text.
  const std::string token = "<encodedExchangeToken>" +
                            codec::encodeBase64(aes128Ecb("0123456789abcdef", "exchange-token-1" + std::string(16, '\x10'),
                                                          AesDirection::Encrypt)) +
                            "</encodedExchangeToken>";
  const std::string foreign = " xmlns:x=\"http://schemas.nav.gov.hu/OSA/2.0/api\"";
  const std::string refusal = "<funcCode>ERROR</funcCode><errorCode>INVALID_EXCHANGE_TOKEN</errorCode><message>no</message>";
  struct Case {
    const char* name;
    std::string tokenBody;  // the token exchange's answer
    Reply submission;       // the manageInvoice answer
    int exitCode;
    const char* said;       // on standard output (exit 0) or standard error
  };
  // Exit code 0 means taken, 1 refused in the service's own error answer, 4 sent with an unknown
  // outcome, and 3 stopped before the submission. The last row reuses the encrypted token in a
  // foreign element: 22 and 23 are the lengths of the opening and closing tags cut from around it.
  const Case cases[] = {
      {"one transaction ID", token, {answer(Form::Prefixed, "ManageInvoiceResponse", "<transactionId>T1</transactionId>")},
       0, "transaction T1: 1 invoice\n"},
      {"none", token, {answer(Form::Default, "ManageInvoiceResponse", "")}, 4,
       "(manageInvoice: an OK answer without a transactionId)"},
      {"two", token,
       {answer(Form::Default, "ManageInvoiceResponse", "<transactionId>T1</transactionId><transactionId>T2</transactionId>")},
       4, "(manageInvoice: an OK answer with 2 transactionId elements)"},
      {"elements inside", token,
       {answer(Form::Default, "ManageInvoiceResponse", "<transactionId>ID<b>X</b></transactionId>")}, 4,
       "(manageInvoice: an OK answer whose transactionId holds no plain value)"},
      {"only in a foreign namespace", token,
       {answer(Form::Default, "ManageInvoiceResponse", "<x:transactionId" + foreign + ">T1</x:transactionId>")}, 4,
       "(manageInvoice: an OK answer without a transactionId)"},
      {"a gateway's page", token, {"<html><title>504 Gateway Time-out</title><hr></html>", 504}, 4,
       "(manageInvoice: HTTP 504 with a body that is not XML, not one of the service's answers: <html><title>504 "
       "Gateway Time-out</title><hr></html>)"},
      {"an OK answer under an HTTP error", token,
       {answer(Form::Default, "ManageInvoiceResponse", "<transactionId>T1</transactionId>"), 500}, 4,
       "(manageInvoice: HTTP 500 with an OK ManageInvoiceResponse: "},
      {"funcCode ERROR in its OK answer's element", token, {answer(Form::Default, "ManageInvoiceResponse", "", refusal)},
       4, "(manageInvoice: ManageInvoiceResponse with funcCode ERROR (INVALID_EXCHANGE_TOKEN), where the service "
          "refuses with GeneralErrorResponse)"},
      {"the service's error answer", token, {answer(Form::Default, "GeneralErrorResponse", "", refusal), 400}, 1,
       "INVALID_EXCHANGE_TOKEN: no (check XML_ChangeKey in config.ini is the technical user's exchange key; the "
       "submission must follow the token within its 5 minutes)\ninvoice-service: refused by the service, which took none of them:\n  a.xml  SBX-2026-000001\n"},
      {"the service's exception answer under HTTP 500", token,
       {"<ns2:GeneralExceptionResponse xmlns:ns2=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"><ns2:funcCode>ERROR"
        "</ns2:funcCode><ns2:errorCode>OPERATION_FAILED</ns2:errorCode></ns2:GeneralExceptionResponse>", 500},
       1, "OPERATION_FAILED\ninvoice-service: refused by the service, which took none of them:\n  a.xml  SBX-2026-000001\n"},
      {"the token only in a foreign namespace",
       "<x:encodedExchangeToken" + foreign + ">" + token.substr(22, token.size() - 22 - 23) + "</x:encodedExchangeToken>",
       {}, 3, "invoice-service: tokenExchange: an OK answer without exactly one encodedExchangeToken\n"},
  };
  for (const Case& c : cases) {
    sent.clear();
    // All the cases submit the same invoice. A case that ended as unknown stays in the journal and
    // would keep the next one from being sent.
    forgetJournal();
    answerFor = [&](const std::string& operation, const std::string&) {
      return operation == "tokenExchange" ? Reply{answer(Form::Default, "TokenExchangeResponse", c.tokenBody)}
                                          : c.submission;
    };
    EXPECT_EQ(run({"submit", "--no-validate", "a.xml"}), c.exitCode) << c.name << ": " << err.str();
    const std::string told = c.exitCode == 0 ? out.str() : err.str();
    EXPECT_NE(told.find(c.said), std::string::npos) << c.name << ": " << told;
    // Exit code 3 belongs to the case whose token could not be read, so only the token exchange
    // was sent. The others make two requests; without --wait the status is not asked for.
    EXPECT_EQ(sent.size(), c.exitCode == 3 ? 1u : 2u) << c.name;
    if (c.exitCode == 4) {
      // When the outcome is unknown, the user must be given the command that looks the invoice up
      // by its number, since submitting again could send it twice.
      EXPECT_NE(told.find("invoice-service find SBX-2026-000001\n"), std::string::npos) << told;
    }
  }
}

// A program stopped (kill -9) between the journal's write and the request's
// answer: what the journal holds at the moment the request leaves is all
// that a later run sees, and it must read as "unknown".
TEST_F(InvoiceService, RequestIsInTheJournalBeforeItLeaves) {
  writeFile("a.xml", readFile(std::filesystem::path(SOURCE_DIR) / "templates-3.0" / "1.xml"));
  const std::string token = codec::encodeBase64(
      aes128Ecb("0123456789abcdef", "exchange-token-1" + std::string(16, '\x10'), AesDirection::Encrypt));
  struct Stopped {};  // what no handler of the program catches, as no handler sees SIGKILL
  std::optional<journal::Prior> seenAsItLeft;
  answerFor = [&](const std::string& operation, const std::string&) -> Reply {
    if (operation == "tokenExchange") {
      return {answer(Form::Default, "TokenExchangeResponse", "<encodedExchangeToken>" + token + "</encodedExchangeToken>")};
    }
    // Another connection, as another process would open the file.
    journal::Journal other = journal::openJournal("invoice-service.journal");
    // Read while the request is being posted, not after the run. The exception below unwinds the
    // stack and runs destructors, which a killed process does not do, so only this moment shows
    // what a kill would leave behind.
    seenAsItLeft = journal::priorOf(other, {"a.xml", "12345678", "SBX-2026-000001", "CREATE", ""});
    throw Stopped{};
  };
  EXPECT_THROW(run({"submit", "--no-validate", "a.xml"}), Stopped);
  ASSERT_TRUE(seenAsItLeft.has_value());
  EXPECT_EQ(seenAsItLeft->standing, journal::Standing::Unknown);

  // The next run sends nothing and names the search that settles it.
  sent.clear();
  answerFor = okAnswer;
  // The file is the same as before. The journal alone must hold it back, with the exit code for an
  // unknown outcome, although okAnswer would reply to any request that was sent.
  EXPECT_EQ(run({"submit", "--no-validate", "a.xml"}), 4) << err.str();
  EXPECT_TRUE(sent.empty());
  EXPECT_NE(err.str().find("SBX-2026-000001: the request of "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("invoice-service find SBX-2026-000001 --from "), std::string::npos) << err.str();
}

// The service lists each index's result in any order: each file gets the
// result of its own index.
TEST_F(InvoiceService, IndexResultsAreMatchedByIndex) {
  const std::string sample = readFile(std::filesystem::path(SOURCE_DIR) / "templates-3.0" / "1.xml");
  writeFile("a.xml", sample);
  // The second file differs from the first in its invoice number only, so the results can be told
  // apart by nothing but their index.
  writeFile("b.xml", std::regex_replace(sample, std::regex("SBX-2026-000001"), "SBX-2026-000002"));
  const std::string token = codec::encodeBase64(
      aes128Ecb("0123456789abcdef", "exchange-token-1" + std::string(16, '\x10'), AesDirection::Encrypt));
  answerFor = [&](const std::string& operation, const std::string&) {
    if (operation == "tokenExchange") {
      return Reply{answer(Form::Default, "TokenExchangeResponse", "<encodedExchangeToken>" + token + "</encodedExchangeToken>")};
    }
    if (operation == "manageInvoice") {
      return Reply{answer(Form::Default, "ManageInvoiceResponse", "<transactionId>T1</transactionId>")};
    }
    // Index 2 comes first in the answer, with ABORTED. Matching by position would give that status
    // to a.xml.
    return Reply{answer(Form::Prefixed, "QueryTransactionStatusResponse",
                        "<processingResults><processingResult><index>2</index><invoiceStatus>ABORTED</invoiceStatus>"
                        "<compressedContentIndicator>false</compressedContentIndicator></processingResult>"
                        "<processingResult><index>1</index><invoiceStatus>DONE</invoiceStatus>"
                        "<compressedContentIndicator>false</compressedContentIndicator></processingResult>"
                        "</processingResults>")};
  };
  // With --wait 0 the status is asked for once. The exit code is 1 because one of the two invoices
  // was aborted, even though the other is done.
  ASSERT_EQ(run({"--json", "submit", "--no-validate", "a.xml", "b.xml", "--wait", "0"}), 1) << err.str();
  const auto json = nlohmann::json::parse(out.str());
  const auto& invoices = json["transactions"][0]["invoices"];
  EXPECT_EQ(invoices[0]["file"], "a.xml");
  EXPECT_EQ(invoices[0]["invoiceStatus"], "DONE");
  EXPECT_EQ(invoices[1]["file"], "b.xml");
  EXPECT_EQ(invoices[1]["invoiceStatus"], "ABORTED");
}

// The compressed invoice comes back byte for byte; its audit data goes to
// standard error, or into the JSON with the invoice's text.
TEST_F(InvoiceService, CompressedInvoiceIsWrittenByteExact) {
  // CR LF and a plain LF are mixed, and there are UTF-8 letters. Any conversion of line ends or
  // characters on the way would change the bytes.
  const std::string invoice = "<?xml version=\"1.0\"?>\r\n<InvoiceData>\xC3\xA1rv\xC3\xADz\n</InvoiceData>\n";
  answerFor = [&](const std::string&, const std::string&) {
    // The content is compressed first and encoded second, and the indicator after it is true, so
    // the program has to undo both steps in the opposite order.
    return Reply{answer(Form::Prefixed, "QueryInvoiceDataResponse",
                        "<invoiceDataResult><invoiceData>" + codec::encodeBase64(codec::gzipCompress(invoice)) +
                            "</invoiceData><auditData><insdate>2026-12-15T10:00:00.000Z</insdate><insCusUser>u</insCusUser>"
                            "<source>XML</source><transactionId>T1</transactionId><index>1</index>"
                            "<originalRequestVersion>3.0</originalRequestVersion></auditData>"
                            "<compressedContentIndicator>true</compressedContentIndicator></invoiceDataResult>")};
  };
  ASSERT_EQ(run({"invoice", "A1", "--inbound", "--output", "invoice.xml"}), 0) << err.str();
  EXPECT_EQ(readFile("invoice.xml"), invoice);
  // The invoice went to the file named by --output, and the audit data must stay out of that file.
  EXPECT_NE(err.str().find("insdate: 2026-12-15T10:00:00.000Z"), std::string::npos) << err.str();
  ASSERT_EQ(run({"invoice", "A1", "--inbound", "--json"}), 0) << err.str();
  const auto json = nlohmann::json::parse(out.str());
  EXPECT_EQ(json["invoice"], invoice);
  // The index is a JSON number and the indicator a JSON boolean; strings such as "1" or "true"
  // would not compare equal.
  EXPECT_EQ(json["invoiceDataResult"]["auditData"]["index"], 1);
  EXPECT_EQ(json["invoiceDataResult"]["compressedContentIndicator"], true);
}

// Corrupt content is asked for once more: a good second answer is written,
// and nothing but it.
TEST_F(InvoiceService, CorruptInvoiceIsAskedForOnceMore) {
  const std::string invoice = "<InvoiceData/>\n";
  int answered = 0;
  answerFor = [&](const std::string&, const std::string&) {
    // The first answer ends in "!", a character outside the Base64 alphabet, so decoding must
    // fail. The second holds the proper encoding of the invoice.
    const std::string data = ++answered == 1 ? "PEludm9pY2VEYXRhLz4K!" : codec::encodeBase64(invoice);
    return Reply{answer(Form::Default, "QueryInvoiceDataResponse",
                        "<invoiceDataResult><invoiceData>" + data + "</invoiceData>"
                        "<compressedContentIndicator>false</compressedContentIndicator></invoiceDataResult>")};
  };
  ASSERT_EQ(run({"invoice", "A1", "--outbound", "--output", "invoice.xml"}), 0) << err.str();
  // Exactly two: the corrupt answer leads to one more request, and the good one ends the asking.
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(readFile("invoice.xml"), invoice);
}

// Two originals under one index could only be written over each other:
// the answer is asked for once more, then refused, and no file is written.
TEST_F(InvoiceService, TwoOriginalsOfOneIndexAreNeitherWritten) {
  // Each result is valid on its own and decodes to a different document. Only the shared index 1
  // makes the pair unusable, as the index is what tells the originals apart.
  const auto result = [](const std::string& invoice) {
    return "<processingResult><index>1</index><invoiceStatus>DONE</invoiceStatus><originalRequest>" +
           codec::encodeBase64(invoice) + "</originalRequest><compressedContentIndicator>false"
           "</compressedContentIndicator></processingResult>";
  };
  // The answer is the same each time, so asking once more does not help and the refusal has to
  // follow.
  answerFor = [&](const std::string&, const std::string&) {
    return Reply{answer(Form::Default, "QueryTransactionStatusResponse",
                        "<processingResults>" + result("<A/>") + result("<B/>") +
                            "<originalRequestVersion>3.0</originalRequestVersion></processingResults>")};
  };
  std::filesystem::create_directory("originals");
  EXPECT_EQ(run({"status", "T1", "--originals", "originals"}), 3);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(err.str(), "invoice-service: the originals of T1: two originals have the index 1 (asked twice); nothing was written\n");
  // The directory was created empty for this test, so even the first of the two originals would
  // show here.
  EXPECT_TRUE(std::filesystem::is_empty("originals"));
}

// submit --wait against a service that never finishes: the status is
// asked at once, then after pauses of 1, 2, 4 ... s while the time so far
// and the next pause fit into the wait; the queries' own time counts.
TEST_F(InvoiceService, SubmitWaitMakesTheQueriesThatFit) {
  writeFile("a.xml", "<InvoiceData xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/data\"><invoiceNumber>A-1</invoiceNumber></InvoiceData>");
  // The queries run as long as the time so far plus the next pause is at most the wait. With a
  // wait of 7 and instant queries they fall at 0, 1, 3 and 7 s, which makes four; with 6 the last
  // no longer fits. At 700 ms each and a wait of 2, 0.7 + 1 fits, but 2.4 + 2 does not. At 1100
  // ms, 1.1 + 1 is already over. At 100 ms and 7, the third query ends at 3.3 s and the pause of 4
  // would reach 7.3.
  const struct {
    const char* wait;
    int queryMilliseconds;  // how long each status query takes
    int queries;
  } kCases[] = {
      {"0", 0, 1}, {"2", 0, 2}, {"6", 0, 3}, {"7", 0, 4}, {"2", 700, 2}, {"2", 1100, 1}, {"7", 100, 3},
  };
  for (const auto& c : kCases) {
    forgetJournal();
    std::chrono::steady_clock::time_point clock{};
    // Pausing only moves the simulated clock forward and returns at once, so no case really waits.
    // Both functions refer to variables of this round, and each round sets them anew before
    // calling run.
    waitClock = {[&](std::chrono::seconds pause) { clock += pause; }, [&] { return clock; }};
    int queries = 0;
    answerFor = [&](const std::string& operation, const std::string& request) -> Reply {
      if (operation == "tokenExchange") {
        // "SBX-0123456789abcdef01234567" under config.ini's exchange key, made with Python's cryptography.
        return {answer(Form::Default, "TokenExchangeResponse",
                       "<encodedExchangeToken>yXw/doI0MWvhYO4tMAdHX6SGRF0GM87aTGNDP5q+XYw=</encodedExchangeToken>"
                       "<tokenValidityFrom>2026-12-15T15:00:00.000Z</tokenValidityFrom>"
                       "<tokenValidityTo>2026-12-15T15:05:00.000Z</tokenValidityTo>")};
      }
      if (operation == "manageInvoice") {
        // Checks that the token was decrypted before it was put into the request, not passed on in
        // its encrypted form.
        EXPECT_EQ(valueIn(request, "exchangeToken"), "SBX-0123456789abcdef01234567");
        return {answer(Form::Default, "ManageInvoiceResponse", "<transactionId>T1</transactionId>")};
      }
      ++queries;
      // The clock moves while the query is being answered, so the program sees the query's own
      // duration as part of the time used.
      clock += std::chrono::milliseconds(c.queryMilliseconds);
      return {answer(Form::Default, "QueryTransactionStatusResponse",
                     "<processingResults><processingResult><index>1</index><invoiceStatus>PROCESSING</invoiceStatus>"
                     "<compressedContentIndicator>false</compressedContentIndicator></processingResult>"
                     "<originalRequestVersion>3.0</originalRequestVersion></processingResults>")};
    };
    // The exit code is not looked at, as the invoice never gets beyond PROCESSING. What counts
    // here is how many status queries were made.
    run({"submit", "--no-validate", "a.xml", "--wait", c.wait});
    EXPECT_EQ(queries, c.queries) << "--wait " << c.wait << ", queries of " << c.queryMilliseconds << " ms: " << err.str();
  }
}

}  // namespace
