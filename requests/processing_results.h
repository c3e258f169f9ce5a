#pragma once
// What a 3.0 status answer (queryTransactionStatus) says of each index of
// its transaction, read by namespace in either of the service's answer
// forms.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace requests {

// Where in the invoice a business message points, as the service marks
// it; each part empty when the answer leaves it out.
struct MessagePointer {
  std::string tag;    // the element's path
  std::string value;  // its value as the service read it
  std::string line;   // the invoice line's number
  std::string originalInvoiceNumber;

  bool empty() const { return tag.empty() && value.empty() && line.empty() && originalInvoiceNumber.empty(); }
};

struct ValidationMessage {
  std::string result;  // ERROR, WARN, INFO (technical: CRITICAL, ERROR, ...)
  std::string code;
  std::string message;
  MessagePointer pointer;  // business messages only
};

struct ProcessingResult {
  long index = 0;
  std::string invoiceStatus;  // RECEIVED, PROCESSING, SAVED, DONE, ABORTED
  std::vector<ValidationMessage> messages;  // technical ones first
  bool compressed = false;
  std::string originalRequest;  // Base64, when the answer carries it
};

struct TransactionStatus {
  bool ok = false;  // an answer whose funcCode is OK
  std::vector<ProcessingResult> results;
  std::string annulmentVerificationStatus;  // for an annulment, once the service has one
};

// The answer read; not ok when it is no OK status answer.
TransactionStatus transactionStatusOf(std::string_view answer);
// The same for an answer parsed already (its root element, or null).
TransactionStatus transactionStatusOf(const xmlNode* answerRoot);

// Whether every index has come to an end (DONE or ABORTED); false for an
// answer with no index.
bool allProcessed(const TransactionStatus& status);

// The invoiceNumber of an invoice (InvoiceData of interface 3.0); nothing
// when it is not one or holds none.
std::optional<std::string> invoiceNumberOf(std::string_view invoice);

// The invoiceNumber of an original request's invoice: canonical Base64, gzipped when
// `compressed`. Nothing when it does not decode or holds no invoice number.
std::optional<std::string> invoiceNumberOfOriginal(std::string_view originalBase64, bool compressed);

}  // namespace requests
