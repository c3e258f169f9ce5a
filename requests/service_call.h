#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "state/run_state.h"
#include "transport/http_poster.h"

namespace requests {

// Sends one filled request to one endpoint and leaves the answer's body
// bytes in the holder (empty unless the transfer completed); the
// operations get it passed in so that the service can be stood in for.
// `timeLimit`, when given, cuts the request's own time limit short.
using TimeLimit = std::optional<std::chrono::seconds>;
using Poster = std::function<transport::PostOutcome(transport::Endpoint, const std::string& request,
                                                    std::string& responseHolder, TimeLimit timeLimit)>;

// A Poster that speaks to the service that the run state names, with each
// request's options as its interface sets them.
Poster servicePoster(const RunState& state);

// Posts the request and returns its answer: the holder's bytes decoded as
// UTF-8, malformed sequences as U+FFFD (the holder is emptied). `outcome`, when given, receives how
// the transfer ended.
std::string callService(RunState& state, const Poster& post, transport::Endpoint endpoint, const std::string& request,
                        transport::PostOutcome* outcome = nullptr, TimeLimit timeLimit = {});

}  // namespace requests
