#pragma once
#include <chrono>
#include <string>

#include "state/run_state.h"

namespace files {

inline constexpr const char* kResultPath = "Output.ini";

// How long a run waits for another run that is writing the same result
// file; the write itself takes milliseconds.
inline constexpr std::chrono::milliseconds kResultLockPatience{30000};

// Writes the run's outputs as five keys of section "Response": the three
// answers as Base64 of their UTF-8 bytes, then the transaction ID and the
// exchange token as they are. All five go into the file in one atomic
// replacement, made under a lock on the file's directory, so that
// overlapping runs leave one run's five keys and a failure leaves the file
// as it was; other sections, keys and bytes stay as they were. Throws
// RunRefusal for a link that may not be followed, an Output.ini that is
// not a regular file, or a lock that another run holds too long; throws
// std::runtime_error("Unable to write to <path>") when the file cannot be
// written.
void writeResults(const RunState& state, const std::string& path = kResultPath,
                  std::chrono::milliseconds lockPatience = kResultLockPatience);

}  // namespace files
