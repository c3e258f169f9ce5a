#pragma once
// invoice-service submit: invoices reported in batches of up to 100, each
// batch one manageInvoice with a fresh token, each request sent at most
// once.
#include <string>
#include <vector>

#include "requests/batch_invoice.h"
#include "service/subcommand.h"

namespace service {

// The command line of submit: --operation applies to the files after it,
// until the next one; CREATE before the first.
struct SubmitArguments {
  std::vector<std::string> files;
  std::vector<requests::InvoiceOperation> operations;  // one per file
  long waitSeconds = -1;                                // -1: no --wait
  bool electronicHash = false;
  bool validate = true;  // false with --no-validate: the service's rules are not run before sending
  bool checkNumbers = false;  // --check-numbers: the service asked first whether the numbers are free
  bool again = false;    // --again: an invoice the journal says was taken is reported anyway
};

// Throws UsageError, in one line, for an unknown option or operation, a
// missing value, a --wait that is no number of seconds, or no file.
SubmitArguments submitArgumentsOf(const std::vector<std::string>& arguments);

void runSubmit(Session& session, const ParsedArguments& arguments);

}  // namespace service
