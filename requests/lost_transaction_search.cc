/*
 * Turns a transaction list answer into a page of records, tells which of them may hold invoices,
 * and matches the originals in a transaction's status against the wanted numbers. The functions
 * share no state: the caller carries each listed transaction from one to the next. An answer that
 * fails to parse gives a page whose ok is false, not an exception.
 */
#include "requests/lost_transaction_search.h"

#include <algorithm>
#include <cstdlib>

#include "requests/xml_document.h"
#include "requests/xml_elements.h"

namespace requests {
namespace {

constexpr const char* kApi = "http://schemas.nav.gov.hu/OSA/3.0/api";
constexpr const char* kCommon = "http://schemas.nav.gov.hu/NTCA/1.0/common";

// strtol takes the leading digits and gives 0 where there are none: "12x" reads as 12, empty text
// as 0.
long numberOf(const xmlNode* node) { return std::strtol(textOf(node).c_str(), nullptr, 10); }

}  // namespace

TransactionListPage transactionListPageOf(std::string_view answer) {
  TransactionListPage page;
  if (answer.empty()) return page;
  XmlDoc doc;
  try {
    doc = parseXml(answer, "the transaction list answer");
  } catch (const std::exception&) {
    return page;
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !isElement(root, kApi, "QueryTransactionListResponse")) return page;
  page.ok = textOf(childElement(childElement(root, kCommon, "result"), kCommon, "funcCode")) == "OK";
  // Without OK the page keeps its defaults, no transactions and availablePage 0, so ok must be
  // checked before an empty list is believed.
  if (!page.ok) return page;
  const xmlNode* list = childElement(root, kApi, "transactionListResult");
  page.availablePage = numberOf(childElement(list, kApi, "availablePage"));
  for (const xmlNode* t : childElements(list, kApi, "transaction")) {
    // An XML boolean has two spellings of true, and both count.
    const std::string annulment = textOf(childElement(t, kApi, "technicalAnnulment"));
    page.transactions.push_back({textOf(childElement(t, kApi, "transactionId")), textOf(childElement(t, kApi, "insDate")),
                                 textOf(childElement(t, kApi, "source")), annulment == "true" || annulment == "1",
                                 numberOf(childElement(t, kApi, "itemCount"))});
  }
  return page;
}

bool mayCarryInvoices(const ListedTransaction& transaction) {
  return transaction.source == "XML" && !transaction.technicalAnnulment;
}

std::vector<Sighting> sightingsIn(const ListedTransaction& transaction, const TransactionStatus& status,
                                  std::span<const std::string> numbers, std::vector<long>* unreadable) {
  std::vector<Sighting> found;
  for (const ProcessingResult& result : status.results) {
    // A result without an original is skipped and is not reported as unreadable.
    if (result.originalRequest.empty()) continue;
    const std::optional<std::string> number = invoiceNumberOfOriginal(result.originalRequest, result.compressed);
    if (!number && unreadable != nullptr) unreadable->push_back(result.index);
    // An unreadable number must be ruled out first, as the search dereferences it.
    if (!number || std::find(numbers.begin(), numbers.end(), *number) == numbers.end()) continue;
    found.push_back({*number, transaction.transactionId, result.index, result.invoiceStatus, transaction.insDate});
  }
  // The results are taken in the order the status holds them: matches at 3 and 1 leave here as 1
  // and 3.
  std::sort(found.begin(), found.end(), [](const Sighting& a, const Sighting& b) { return a.index < b.index; });
  return found;
}

}  // namespace requests
