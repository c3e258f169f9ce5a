#pragma once
#include <string>

#include "state/run_state.h"

namespace files {

inline constexpr const char* kResultPath = "Output.ini";

// Writes the run's outputs as five keys of section "Response": the three
// answers as Base64 of their UTF-8 bytes, then the transaction ID and the
// exchange token as they are. Each key is its own atomic replacement of
// the file; other sections and keys stay as they were. Throws
// std::runtime_error("Unable to write to <path>") when the file cannot be
// written; keys written before the failing one stay.
void writeResults(const RunState& state, const std::string& path = kResultPath);

}  // namespace files
