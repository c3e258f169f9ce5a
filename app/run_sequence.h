#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "requests/query_invoice_status.h"
#include "requests/service_call.h"
#include "state/run_state.h"

namespace app {

// Makes the poster that the operations send through, once the
// configuration (which names the service) is loaded.
using PosterFactory = std::function<requests::Poster(const RunState&)>;

// Where the run writes and how it waits: the token line goes to `console`,
// notes on what went wrong to `errors`.
struct RunContext {
  std::ostream& console;
  std::ostream& errors;
  PosterFactory makePoster = requests::servicePoster;
  requests::WaitClock waitClock;  // how the wait for the status passes time; the real clock when empty
};

// The run that the arguments (without the program's name) ask for: one
// argument is a transaction ID whose status alone is queried (or --help,
// --version); none, or two and more, make the full run. Configuration
// first, then the result file is made ready (locked, writable) before
// anything is sent, and written last; no answer of the service changes
// the steps that follow. Failures that the run cannot survive propagate as
// exceptions; a stop the user must mend (a wrong exchange key) comes as a
// RunRefusal after the results so far are written.
// Once the submission has left, nothing ends the run before the results
// so far are written and a line on `errors` names the transaction ID: not
// a failure at a later step, nor a stop signal (after which the process
// ends as the signal would have ended it). Once any request has left, a
// result file that cannot be written leaves the five keys in a recovery
// file, named in the refusal.
void runInvoiceReport(RunState& state, const std::vector<std::string>& arguments, const RunContext& context);

}  // namespace app
