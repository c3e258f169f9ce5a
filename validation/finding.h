#pragma once
// What a validation found in an invoice: the service's own code, how grave
// it is, where it is and what to mend.
#include <string>

namespace validation {

// ERROR: the service refuses the invoice; WARN: it takes the invoice and
// flags it; OFF (only from validation.ini): the rule is not run.
enum class Severity { Error, Warn, Off };

const char* severityName(Severity severity);  // "ERROR", "WARN", "OFF"

struct Finding {
  std::string code;  // the service's validation code, e.g. INVALID_VAT_DATA
  Severity severity = Severity::Error;
  std::string path;  // the element as the service marks it: InvoiceData/invoiceMain/...
  long line = 0;     // the file's line, 0 where none is known
  std::string message;
};

}  // namespace validation
