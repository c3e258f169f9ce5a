#pragma once
// Finding which transactions carried given invoice numbers, after a
// submission's answer was lost: the transactions of a window are listed
// (queryTransactionList), and the original request of each that may hold
// invoices (queryTransactionStatus) is opened and its invoice numbers read.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "requests/processing_results.h"

namespace requests {

struct ListedTransaction {
  std::string transactionId;
  std::string insDate;
  std::string source;  // WEB, XML, MGM, OPG
  bool technicalAnnulment = false;
  long itemCount = 0;
};

struct TransactionListPage {
  bool ok = false;  // an answer whose funcCode is OK
  long availablePage = 0;
  std::vector<ListedTransaction> transactions;
};

// One page of a queryTransactionList answer, read by namespace.
TransactionListPage transactionListPageOf(std::string_view answer);

// Whether the transaction may carry a reported invoice: one a program
// sent (source XML) that is no technical annulment.
bool mayCarryInvoices(const ListedTransaction& transaction);

// An invoice number found at one index of one transaction.
struct Sighting {
  std::string invoiceNumber;
  std::string transactionId;
  long index = 0;
  std::string invoiceStatus;
  std::string insDate;
};

// The indexes of the transaction whose original invoice has one of the
// numbers, in index order. The number is compared exactly as reported.
// The indexes whose original cannot be read (not canonical Base64, not
// whole gzip data, no invoice) go to `unreadable` where given: whether
// they carried a number is unknown.
std::vector<Sighting> sightingsIn(const ListedTransaction& transaction, const TransactionStatus& status,
                                  std::span<const std::string> numbers, std::vector<long>* unreadable = nullptr);

}  // namespace requests
