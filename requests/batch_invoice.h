#pragma once
// One invoice file of a batch submission, checked and read before anything
// is sent.
#include <string>

namespace requests {

// The operations a submission may carry an invoice with.
enum class InvoiceOperation { Create, Modify, Storno };

// CREATE, MODIFY, STORNO.
const char* operationName(InvoiceOperation operation);

struct BatchInvoice {
  std::string file;
  InvoiceOperation operation = InvoiceOperation::Create;
  // The invoice as the service receives it: re-serialised in the line form
  // that invoice-report sends, its declaration naming UTF-8.
  std::string text;
};

// Reads the file and checks what the service would otherwise refuse only
// after the batch was sent: a regular file, well-formed XML without a
// document type declaration, the root element the 3.0 InvoiceData, at most
// the service's 15 MB as sent. Throws RunRefusal naming the file and what
// is wrong with it, in one line.
BatchInvoice readBatchInvoice(const std::string& file, InvoiceOperation operation);

}  // namespace requests
