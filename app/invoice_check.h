#pragma once
// invoice-report's check of the invoice against the service's validation
// rules (validation/), before the token exchange: by config.ini's
// [SERVICE] VALIDATE, an ERROR ends the run, or the findings are told on
// standard error and the run goes on.
#include <iosfwd>
#include <string>

#include "state/run_state.h"

namespace app {

// Throws RunRefusal, in one line naming the file, the first ERROR's code
// and how many more findings there are, when the check refuses.
// validation.ini in the working directory applies; `today` is YYYY-MM-DD.
void checkInvoiceBeforeSending(const RunState& state, const std::string& invoicePath, const std::string& today,
                               std::ostream& errors);

}  // namespace app
