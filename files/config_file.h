#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "state/run_state.h"

namespace files {

inline constexpr const char* kConfigPath = "config.ini";

// Values longer than this many UTF-16 code units are cut, as the profile
// string reader's buffer cuts them.
inline constexpr std::size_t kMaxValueUnits = 2047;

// A configuration the run must not go on with; its message is one line
// for the user, naming the key.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills the run state's configuration from the text of config.ini: the
// credentials of "HEAD", the software identity of "SOFTWERE", the service
// address of "SERVICE". An absent key keeps the state's value; the
// password is kept only as its hash. A value is cut at a NUL byte, as the
// profile string reader cuts it. Throws ConfigError when the service
// address holds control characters.
void loadConfig(RunState& state, std::string_view configBytes);

// loadConfig from config.ini in the working directory; a missing or
// unreadable file gives the defaults.
void loadConfig(RunState& state);

}  // namespace files
