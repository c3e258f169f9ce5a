#pragma once
#include <ostream>

#include "requests/service_call.h"
#include "state/run_state.h"

namespace requests {

// Asks the service for an exchange token: records the answer, writes the
// encoded token as one line to `console` and keeps its decryption as the
// state's exchange token. An answer without a token changes neither. A
// token that does not decrypt to text (the exchange key is wrong) sets the
// state's stopReason instead.
void TokenExchange(RunState& state, const Poster& post, std::ostream& console);

}  // namespace requests
