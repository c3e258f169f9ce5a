#pragma once
// The run's five keys in a file of their own, when the result file cannot
// take them after a request was sent: what the service may have taken is
// never lost without a trace.
#include <ctime>
#include <functional>
#include <string>

#include "state/run_state.h"

namespace files {

// "Output.ini.unsaved-20261215T154500Z-k3Xq9TzA0b": the result file's
// name, the UTC time, and a random part that no one can predict, so that
// no one can take the name beforehand.
std::string unsavedResultsName(const std::string& resultPath, std::time_t utcNow, const std::string& randomPart);

// A fresh name by unsavedResultsName for the result file, at each call.
using UnsavedNameSource = std::function<std::string()>;
UnsavedNameSource randomUnsavedNames(const std::string& resultPath);

// How many names are tried in each directory before it is given up.
constexpr int kUnsavedNameAttempts = 8;

// Writes the five keys of section "Response", as the result file holds
// them, to a new owner-only file beside the result file, or in the user's
// temporary directory where that cannot be made. The file is made only
// where nothing of its name exists; a name that is taken is replaced by
// the next one of `names`. Returns its path, or throws std::runtime_error
// (why neither could be written).
std::string saveUnsavedResults(const RunState& state, const std::string& resultPath);
std::string saveUnsavedResults(const RunState& state, const std::string& resultPath, const UnsavedNameSource& names);

}  // namespace files
