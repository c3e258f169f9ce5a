// Reading the transaction list and the status answers with originals, in
// both of the service's answer forms, and finding invoice numbers in them.
// The originals were made with Python's base64 and gzip (level 1).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "requests/lost_transaction_search.h"
#include "requests/processing_results.h"

namespace {

constexpr const char* kOriginalSbx1 =
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4NCjxJbnZvaWNlRGF0YSB4bWxucz0iaHR0cDovL3NjaGVtYXMubmF2Lmdvdi5odS9P"
    "U0EvMy4wL2RhdGEiPjxpbnZvaWNlTnVtYmVyPlNCWC0xPC9pbnZvaWNlTnVtYmVyPjwvSW52b2ljZURhdGE+DQo=";
// Gzipped first and then put in Base64, unlike the plain original above, so it can be read only
// with the compressed flag set. statusAnswer pairs each original with its flag.
constexpr const char* kGzippedSbx2 =
    "H4sIAAAAAAAEA7Oxr8jNUShLLSrOzM+zVTLUM1BSSM1Lzk/JzEu3VQoNcdO1ULK34+Wy8cwry89MTnVJLElUAGrJK7ZVyigpKbDS1y9OzkjNTSzWy0ss"
    "00vPL9PLKNX3D3bUN9Yz0E8Bqlays8mE6PUrzU1KLbILdorQNbLRRxW00UeyAGgfAL+SYl2YAAAA";
// "SBX-1 ": another number than SBX-1.
constexpr const char* kOriginalSbx1Blank =
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4NCjxJbnZvaWNlRGF0YSB4bWxucz0iaHR0cDovL3NjaGVtYXMubmF2Lmdvdi5odS9P"
    "U0EvMy4wL2RhdGEiPjxpbnZvaWNlTnVtYmVyPlNCWC0xIDwvaW52b2ljZU51bWJlcj48L0ludm9pY2VEYXRhPg0K";

// The service writes one answer in two forms: API elements unprefixed and
// common ones under ns2, or the other way round.
struct AnswerForm {
  const char* name;
  const char* namespaces;
  // Either prefix carries its colon, or is empty for the default namespace, so that it can simply
  // be joined with an element's name.
  const char* api;
  const char* common;
};
// Test names and failures show the form's name, not its bytes (which hold
// pointers, different in every build).
void PrintTo(const AnswerForm& form, std::ostream* out) { *out << form.name; }

// Both forms declare the same two namespaces and mean the same; a reader that went by prefix
// instead of namespace would get one right and the other wrong.
const AnswerForm kForms[] = {
    {"api-default", "xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\" xmlns:ns2=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"", "",
     "ns2:"},
    {"common-default", "xmlns=\"http://schemas.nav.gov.hu/NTCA/1.0/common\" xmlns:ns2=\"http://schemas.nav.gov.hu/OSA/3.0/api\"",
     "ns2:", ""},
};

// The content goes in unescaped, so elements nest by passing one call's result to another; text
// with markup characters must come already escaped.
std::string element(const std::string& prefix, const std::string& name, const std::string& content) {
  return "<" + prefix + name + ">" + content + "</" + prefix + name + ">";
}

std::string statusAnswer(const AnswerForm& f) {
  const std::string a = f.api, c = f.common;
  // The messages stand between the status and the compression flag, and an empty text leaves them
  // out.
  auto result = [&](int index, const char* status, const char* compressed, const std::string& original,
                    const std::string& messages) {
    return element(a, "processingResult",
                   element(a, "index", std::to_string(index)) + element(a, "invoiceStatus", status) + messages +
                       element(a, "compressedContentIndicator", compressed) + element(a, "originalRequest", original));
  };
  // Three indexes in three conditions: done, aborted with messages, still processing. The
  // technical message has its fields in the common namespace and the business message in the API
  // one, so the reader has to accept both.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><") + a +
         "QueryTransactionStatusResponse " + f.namespaces + ">" + element(c, "header", element(c, "requestId", "R1")) +
         element(c, "result", element(c, "funcCode", "OK")) +
         element(a, "processingResults",
                 result(1, "DONE", "false", kOriginalSbx1, "") +
                     result(2, "ABORTED", "true", kGzippedSbx2,
                            element(a, "technicalValidationMessages",
                                    element(c, "validationResultCode", "ERROR") +
                                        element(c, "validationErrorCode", "DUPLICATE_IN_REQUEST") +
                                        element(c, "message", "twice")) +
                                element(a, "businessValidationMessages",
                                        element(a, "validationResultCode", "WARN") +
                                            element(a, "validationErrorCode", "VAT_RATE_MISMATCH") +
                                            element(a, "message", "rate"))) +
                     result(3, "PROCESSING", "false", kOriginalSbx1Blank, "") +
                     element(a, "originalRequestVersion", "3.0") +
                     element(a, "annulmentData", element(a, "annulmentVerificationStatus", "VERIFICATION_PENDING"))) +
         "</" + a + "QueryTransactionStatusResponse>";
}

std::string listAnswer(const AnswerForm& f) {
  const std::string a = f.api, c = f.common;
  auto transaction = [&](const char* id, const char* source, const char* annulment) {
    return element(a, "transaction",
                   element(a, "insDate", "2026-12-15T15:00:00.000Z") + element(a, "insCusUser", "user0001") +
                       element(a, "source", source) + element(a, "transactionId", id) +
                       element(a, "requestStatus", "FINISHED") + element(a, "technicalAnnulment", annulment) +
                       element(a, "originalRequestVersion", "3.0") + element(a, "itemCount", "2"));
  };
  // Apart from their IDs the transactions differ only in source and annulment flag: one to keep,
  // and one to drop for each of the two reasons.
  return "<" + a + "QueryTransactionListResponse " + f.namespaces + ">" +
         element(c, "result", element(c, "funcCode", "OK")) +
         element(a, "transactionListResult",
                 element(a, "currentPage", "1") + element(a, "availablePage", "3") + transaction("TX1", "XML", "false") +
                     transaction("TX2", "WEB", "false") + transaction("TX3", "XML", "true")) +
         "</" + a + "QueryTransactionListResponse>";
}

// Holds nothing of its own; it lets each TEST_P below run once per answer form.
class LostTransactionSearch : public testing::TestWithParam<AnswerForm> {};

TEST_P(LostTransactionSearch, ReadsEachIndexWithItsMessagesAndTheAnnulmentStatus) {
  const requests::TransactionStatus status = requests::transactionStatusOf(statusAnswer(GetParam()));
  ASSERT_TRUE(status.ok);
  ASSERT_EQ(status.results.size(), 3u);
  EXPECT_EQ(status.results[1].index, 2);
  EXPECT_EQ(status.results[1].invoiceStatus, "ABORTED");
  EXPECT_TRUE(status.results[1].compressed);
  ASSERT_EQ(status.results[1].messages.size(), 2u);
  // Both kinds of message end up in one list, the technical one ahead of the business one, as in
  // the answer.
  EXPECT_EQ(status.results[1].messages[0].code, "DUPLICATE_IN_REQUEST");
  EXPECT_EQ(status.results[1].messages[0].result, "ERROR");
  EXPECT_EQ(status.results[1].messages[1].code, "VAT_RATE_MISMATCH");
  EXPECT_EQ(status.results[1].messages[1].message, "rate");
  EXPECT_EQ(status.annulmentVerificationStatus, "VERIFICATION_PENDING");
  // One index still in work makes the whole transaction unfinished, although the other two are
  // done and aborted.
  EXPECT_FALSE(requests::allProcessed(status)) << "index 3 is still PROCESSING";
}

TEST_P(LostTransactionSearch, ListsThePageAndKeepsOnlyProgramsReports) {
  const requests::TransactionListPage page = requests::transactionListPageOf(listAnswer(GetParam()));
  ASSERT_TRUE(page.ok);
  // The number of pages there are to ask for, not the number of this one, which is page 1.
  EXPECT_EQ(page.availablePage, 3);
  ASSERT_EQ(page.transactions.size(), 3u);
  EXPECT_EQ(page.transactions[0].insDate, "2026-12-15T15:00:00.000Z");
  EXPECT_EQ(page.transactions[0].itemCount, 2);
  std::vector<std::string> kept;
  for (const auto& t : page.transactions) {
    // TX2 drops out for its source, WEB, and TX3 because it is a technical annulment, though its
    // source is XML.
    if (requests::mayCarryInvoices(t)) kept.push_back(t.transactionId);
  }
  EXPECT_EQ(kept, std::vector<std::string>{"TX1"});
}

TEST_P(LostTransactionSearch, FindsNumbersInPlainAndCompressedOriginalsExactly) {
  const requests::TransactionStatus status = requests::transactionStatusOf(statusAnswer(GetParam()));
  const requests::ListedTransaction transaction{"TX1", "2026-12-15T15:00:00.000Z", "XML", false, 3};
  // Asked for in another order than the answer has them, with one number that occurs nowhere: the
  // sightings come in index order, and SBX-9 gives none.
  const std::vector<std::string> numbers{"SBX-2", "SBX-1", "SBX-9"};
  const std::vector<requests::Sighting> found = requests::sightingsIn(transaction, status, numbers);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].invoiceNumber, "SBX-1");
  EXPECT_EQ(found[0].index, 1);
  EXPECT_EQ(found[0].invoiceStatus, "DONE");
  EXPECT_EQ(found[1].invoiceNumber, "SBX-2");
  EXPECT_EQ(found[1].index, 2);
  // The ID and the date come from the listed transaction passed in; the status answer built here
  // holds neither.
  EXPECT_EQ(found[1].transactionId, "TX1");
  EXPECT_EQ(found[1].insDate, "2026-12-15T15:00:00.000Z");
  // Index 3 holds "SBX-1 ", with a trailing blank.
  EXPECT_EQ(requests::sightingsIn(transaction, status, std::vector<std::string>{"SBX-1 "}).at(0).index, 3);
}

INSTANTIATE_TEST_SUITE_P(BothForms, LostTransactionSearch, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<AnswerForm>& info) {
                           // googletest does not take the hyphen of the form's own name here, and
                           // the names must differ; the first letter, a or c, tells the two forms
                           // apart.
                           return std::string(info.param.name[0] == 'a' ? "ApiDefault" : "CommonDefault");
                         });

TEST(LostTransactionSearch, AnErrorOrUnreadableAnswerIsNotOk) {
  EXPECT_FALSE(requests::transactionStatusOf("").ok);
  EXPECT_FALSE(requests::transactionStatusOf("<not xml").ok);
  // Well-formed, with both namespaces declared, but an error under another root: being readable
  // does not make an answer ok.
  EXPECT_FALSE(requests::transactionListPageOf(
                   "<GeneralErrorResponse xmlns=\"http://schemas.nav.gov.hu/OSA/3.0/api\" "
                   "xmlns:c=\"http://schemas.nav.gov.hu/NTCA/1.0/common\"><c:result><c:funcCode>ERROR</c:funcCode>"
                   "</c:result></GeneralErrorResponse>")
                   .ok);
  EXPECT_FALSE(requests::invoiceNumberOfOriginal("bm90IHhtbA==", false));
  // The flag is taken at its word: the same text gives SBX-1 when said to be plain, and nothing
  // when said to be gzipped.
  EXPECT_FALSE(requests::invoiceNumberOfOriginal(kOriginalSbx1, true)) << "not gzip";
}

}  // namespace
