#include "requests/service_call.h"

#include <memory>

#include "codec/utf8.h"
#include "requests/service_interface.h"

namespace requests {

Poster servicePoster(const RunState& state) {
  transport::ServiceAddress service{state.serviceUrl, state.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (service.baseUrl.ends_with('/')) service.baseUrl.pop_back();
  const ServiceInterface serviceInterface = state.serviceInterface;
  // The run's requests share one connection where the service keeps it open.
  auto connections = std::make_shared<transport::ConnectionPool>();
  return [service, serviceInterface, connections](transport::Endpoint endpoint, const std::string& request,
                                                  std::string& holder) {
    // Failures show as an empty or error answer.
    transport::post(service, endpoint, endpointPath(serviceInterface, endpoint), request, holder, connections.get());
  };
}

std::string callService(RunState& state, const Poster& post, transport::Endpoint endpoint,
                        const std::string& request) {
  post(endpoint, request, state.responseHolder);
  return codec::sanitizeUtf8(state.responseHolder);
}

}  // namespace requests
