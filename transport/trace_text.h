#pragma once
// The transfer trace as it may reach a terminal or a log: credentials
// redacted, control characters escaped, one line per trace line.
#include <string>
#include <string_view>

namespace transport {

// The lines of one trace delivery, each behind `prefix` and ending in a
// line feed. The userinfo of URLs ("scheme://user:secret@") and the values
// of Authorization and Proxy-Authorization header lines are replaced by
// "[redacted]"; control characters other than tab are written as \xHH.
std::string traceText(std::string_view prefix, std::string_view data);

}  // namespace transport
