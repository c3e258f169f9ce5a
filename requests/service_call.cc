#include "requests/service_call.h"

#include <algorithm>
#include <memory>

#include "codec/utf8.h"
#include "platform/stop_signals.h"
#include "requests/service_interface.h"

namespace requests {

Poster servicePoster(const RunState& state) {
  transport::ServiceAddress service{state.serviceUrl, state.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (service.baseUrl.ends_with('/')) service.baseUrl.pop_back();
  const ServiceInterface serviceInterface = state.serviceInterface;
  // The run's requests share connections where the service keeps them open.
  auto connections = std::make_shared<transport::ConnectionPool>();
  return [service, serviceInterface, connections](transport::Endpoint endpoint, const std::string& request,
                                                  std::string& holder, TimeLimit timeLimit) {
    transport::RequestOptions options = requestOptions(serviceInterface, endpoint, request.size());
    if (timeLimit) options.timeoutSeconds = std::min(options.timeoutSeconds, static_cast<long>(timeLimit->count()));
    // Once the submission has left, a stop asked for by a signal ends a
    // later transfer at once; the results are written then.
    if (endpoint != transport::Endpoint::ManageInvoice) options.abandon = platform::stopRequested;
    return transport::post(service, endpointPath(serviceInterface, endpoint), request, options, holder,
                           connections.get());
  };
}

std::string callService(RunState& state, const Poster& post, transport::Endpoint endpoint, const std::string& request,
                        transport::PostOutcome* outcome, TimeLimit timeLimit) {
  const transport::PostOutcome ended = post(endpoint, request, state.responseHolder, timeLimit);
  if (outcome != nullptr) *outcome = ended;
  return codec::sanitizeUtf8(state.responseHolder);
}

}  // namespace requests
