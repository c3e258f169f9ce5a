#pragma once
// The exchange token that a submission or an annulment carries: taken
// fresh for each request, since the service takes a token once and only
// within 5 minutes.
#include <optional>
#include <string>

#include "service/session.h"

namespace service {

// Asks tokenExchange for a token and decrypts it with the exchange key.
// Nothing when the service answered with an error (told on standard error,
// the exit code set). Throws RunRefusal when the token does not decrypt to
// text: the exchange key is wrong, and nothing else should be sent.
std::optional<std::string> takeExchangeToken(Session& session);

}  // namespace service
