#pragma once
// Where the service's interfaces 1.1 and 3.0 differ: endpoint paths,
// template names, versions, the request ID's form and the signature rule.
// The run asks here; nothing else knows which interface it speaks.
#include <string>

#include "requests/request_clock.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

namespace requests {

// "1.1" or "3.0".
const char* interfaceName(ServiceInterface serviceInterface);

// The endpoint's path under the service's base address.
std::string endpointPath(ServiceInterface serviceInterface, transport::Endpoint endpoint);

// The request template of the endpoint, in the working directory.
std::string templatePath(ServiceInterface serviceInterface, transport::Endpoint endpoint);

// Sets the state's request and header versions for its interface, then
// checks that no template of the interface is written for another one: a
// template whose root element lies in another of the service's API
// namespaces ends the run with RunRefusal before anything is sent.
// Missing or malformed templates are left to their steps.
void applyInterface(RunState& state);

// A request ID of the interface's form. 1.1: "D" and the local date and
// time without minutes. 3.0: "D", the local date and time to the
// millisecond, "_" and ten random letters and digits, so that no two
// requests share one even when the clock stands still (the service
// refuses an ID it has seen).
std::string newRequestId(ServiceInterface serviceInterface);

// The signature of a token exchange or status query.
std::string requestSignature(const RunState& state, const Instant& utc);

// Whether the submission's signature covers the filled request (3.0: its
// invoice operations), so that it is computed after the filling.
bool signsTheFilledSubmission(ServiceInterface serviceInterface);

// The signature of a submission. 1.1: over the CRC-32 checksum of the
// state's invoice Base64. 3.0: over each invoice operation of the request
// as it will be sent, in index order: `filledRequest` is filled but for
// `%REQUESTSIGNATURE%` and `%BILL%`, which stands for the state's invoice
// Base64 (it holds no "%", so filling it last changes nothing else).
std::string submissionSignature(const RunState& state, const Instant& utc, const std::string& filledRequest);

}  // namespace requests
