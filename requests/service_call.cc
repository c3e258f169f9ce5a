#include "requests/service_call.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "codec/utf8.h"
#include "platform/stop_signals.h"
#include "requests/service_interface.h"
#include "transport/early_connection.h"

namespace requests {

Poster servicePoster(const RunState& state) {
  transport::ServiceAddress service{state.serviceUrl, state.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (service.baseUrl.ends_with('/')) service.baseUrl.pop_back();
  const ServiceInterface serviceInterface = state.serviceInterface;
  // The run's requests share connections where the service keeps them
  // open. The submission's own connection is opened while the token
  // exchange goes on, so that it is ready when the invoice is; the pool
  // outlives it.
  struct Connections {
    transport::ConnectionPool pool;
    std::unique_ptr<transport::EarlyConnection> submission;
  };
  auto connections = std::make_shared<Connections>();
  return [service, serviceInterface, connections](transport::Endpoint endpoint, const std::string& request,
                                                  std::string& holder, TimeLimit timeLimit) {
    const std::string path = endpointPath(serviceInterface, endpoint);
    transport::RequestOptions options = requestOptions(serviceInterface, endpoint, request.size());
    if (timeLimit) options.timeoutSeconds = std::min(options.timeoutSeconds, static_cast<long>(timeLimit->count()));
    // Once the submission has left, a stop asked for by a signal ends a
    // later transfer at once; the results are written then.
    if (endpoint != transport::Endpoint::ManageInvoice) options.abandon = platform::stopRequested;
    if (endpoint == transport::Endpoint::TokenExchange && !connections->submission) {
      connections->submission = std::make_unique<transport::EarlyConnection>(
          service, endpointPath(serviceInterface, transport::Endpoint::ManageInvoice), &connections->pool);
    }
    if (endpoint == transport::Endpoint::ManageInvoice && connections->submission) {
      const std::unique_ptr<transport::EarlyConnection> early = std::move(connections->submission);
      if (const std::optional<transport::PostOutcome> outcome = early->post(request, options, holder)) return *outcome;
    }
    return transport::post(service, path, request, options, holder, &connections->pool);
  };
}

std::string callService(RunState& state, const Poster& post, transport::Endpoint endpoint, const std::string& request,
                        transport::PostOutcome* outcome, TimeLimit timeLimit) {
  const transport::PostOutcome ended = post(endpoint, request, state.responseHolder, timeLimit);
  if (outcome != nullptr) *outcome = ended;
  // Held once: a valid answer is handed on, not copied.
  std::string answer = codec::isValidUtf8(state.responseHolder) ? std::move(state.responseHolder)
                                                                 : codec::sanitizeUtf8(state.responseHolder);
  state.responseHolder = std::string();
  return answer;
}

}  // namespace requests
