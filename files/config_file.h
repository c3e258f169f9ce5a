#pragma once
#include <string>
#include <string_view>

#include "state/run_state.h"

namespace files {

inline constexpr const char* kConfigPath = "config.ini";

// Values longer than this many UTF-16 code units are cut, as the profile
// string reader's buffer cuts them.
inline constexpr std::size_t kMaxValueUnits = 2047;

// Fills the run state's configuration from the text of config.ini: the
// credentials of "HEAD", the software identity of "SOFTWERE", the service
// address of "SERVICE". An absent key keeps the state's value; the
// password is kept only as its hash. A value is cut at a NUL byte, as the
// profile string reader cuts it. "SERVICE" "INTERFACE" chooses the
// service interface. Throws RunRefusal when the service address holds
// control characters or the interface is neither 1.1 nor 3.0.
void loadConfig(RunState& state, std::string_view configBytes);

// loadConfig from config.ini in the working directory, then checkUser; a
// missing file gives the defaults. Throws RunRefusal when it exists but
// cannot be read or is not a regular file: running on with the defaults
// would overwrite the earlier results with empty answers.
void loadConfig(RunState& state);

// Refuses, by the key's name, the user header's values that the service's
// schema would refuse only after the request has gone: an empty LOGIN, a
// TAXNUMBER that is not 8 digits. Throws RunRefusal naming `configName`.
void checkUser(const RunState& state, const std::string& configName);

}  // namespace files
