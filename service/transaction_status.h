#pragma once
// The status of a transaction, with the original invoices when asked: the
// status subcommand's query, shared with the submissions that follow up
// on their own transactions.
#include <string>
#include <vector>

#include "service/service_answer.h"
#include "service/session.h"

namespace service {

enum class Originals { Omit, Return };

// Asks queryTransactionStatus for the transaction once.
ServiceAnswer queryTransactionStatus(Session& session, const std::string& transactionId, Originals originals);

// One original invoice of a status answer: the file name it goes to
// (INDEX.xml) and its bytes.
struct OriginalInvoice {
  std::string fileName;
  std::string bytes;
};

// Each processing result's original invoice of an OK status answer,
// decoded and, where its compressedContentIndicator says so, uncompressed,
// by the rules of invoiceBytesOf. Throws CorruptInvoice when one is not
// whole or two have the same index (neither could be written without
// overwriting the other), RunRefusal for an index that is no number.
std::vector<OriginalInvoice> originalsOf(const ServiceAnswer& answer);

// Writes each original into the directory.
void writeOriginals(const std::vector<OriginalInvoice>& originals, const std::string& directory);

}  // namespace service
