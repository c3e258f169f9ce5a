#pragma once
// The run's five keys in a file of their own, when the result file cannot
// take them after a request was sent: what the service may have taken is
// never lost without a trace.
#include <ctime>
#include <string>

#include "state/run_state.h"

namespace files {

// "Output.ini.unsaved-20261215T154500Z-4242": the result file's name, the
// UTC time and the process ID, so that no two runs share one.
std::string unsavedResultsName(const std::string& resultPath, std::time_t utcNow, unsigned long processId);

// Writes the five keys of section "Response", as the result file holds
// them, to a new owner-only file of that name beside the result file, or
// in the user's temporary directory where that cannot be made. Returns its
// path, or throws std::runtime_error (why neither could be written).
std::string saveUnsavedResults(const RunState& state, const std::string& resultPath);

}  // namespace files
