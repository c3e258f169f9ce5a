#pragma once
// Sending a request to the service, at most once, and reading its answer.
#include <functional>
#include <string>

#include "service/operations.h"
#include "service/service_answer.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

namespace service {

// What the caller sends once this request's answer is read: another
// request of the same operation (the next batch), or nothing known.
enum class NextRequest { None, SameOperation };

// Sends one request of the operation and leaves the answer's body bytes in
// the holder; stood in for in tests.
using ServicePoster = std::function<transport::PostOutcome(const Operation& operation, const std::string& request,
                                                           std::string& holder, NextRequest next)>;

// A ServicePoster that speaks HTTPS to the service that the configuration
// names, with the 3.0 time limit, the requests of one run sharing
// connections where the service keeps them open. Never sends a request
// twice. A request on a fresh connection followed by another of the same
// operation has the next one's connection opened while its answer is
// awaited: new, it carries that next request first and alone.
ServicePoster httpsPoster(const RunState& config);

// Thrown when a request got no answer of the service: no connection, TLS,
// time-out, an answer cut off, a redirect, or an answer that is not the
// service's (a gateway's page, another operation's answer, an OK answer
// under an error status). Whether the request left the program tells a
// submission's caller whether the service may have it.
class NoAnswer : public std::runtime_error {
 public:
  NoAnswer(const std::string& reason, bool requestSent) : std::runtime_error(reason), requestSent_(requestSent) {}
  bool requestSent() const { return requestSent_; }

 private:
  bool requestSent_;
};

// Sends the request once and reads the answer; throws NoAnswer when none
// came.
ServiceAnswer exchange(const ServicePoster& post, const Operation& operation, const std::string& request,
                       NextRequest next = NextRequest::None);

}  // namespace service
