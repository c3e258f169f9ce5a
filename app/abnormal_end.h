#pragma once
#include <exception>

namespace app {

inline constexpr int kAbnormalExitCode = 3;

// Ends a run that a failure stopped: both streams flushed, so that a token
// line already written comes first, then the fixed message on standard
// error. The failure's own text is not shown, except for a RunRefusal,
// whose one line for the user comes first. Returns the exit code.
int abnormalEnd(std::exception_ptr failure);

}  // namespace app
