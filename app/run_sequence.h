#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace app {

// Makes the poster that the operations send through, once the
// configuration (which names the service) is loaded.
using PosterFactory = std::function<requests::Poster(const RunState&)>;

// The run that the arguments (without the program's name) ask for: one
// argument is a transaction ID whose status alone is queried; none, or two
// and more, make the full run. Configuration first, result file last; no
// outcome of a step changes the steps that follow. Failures that the run
// cannot survive propagate as exceptions.
void runInvoiceReport(RunState& state, const std::vector<std::string>& arguments, std::ostream& console,
                      const PosterFactory& makePoster = requests::servicePoster);

}  // namespace app
