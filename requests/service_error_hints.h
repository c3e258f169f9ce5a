#pragma once
// What to check when the service answers with one of its error codes,
// naming the config.ini keys (or the option) that mend it: one table for
// invoice-results and invoice-service alike.
#include <string_view>

namespace requests {

// The hint for the service's errorCode, or an empty view when there is
// none (a code the service may add later).
std::string_view serviceErrorHint(std::string_view errorCode);

}  // namespace requests
