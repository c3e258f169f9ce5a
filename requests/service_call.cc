#include "requests/service_call.h"

#include "codec/utf8.h"
#include "requests/service_interface.h"

namespace requests {

Poster servicePoster(const RunState& state) {
  transport::ServiceAddress service{state.serviceUrl, state.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (service.baseUrl.ends_with('/')) service.baseUrl.pop_back();
  const ServiceInterface serviceInterface = state.serviceInterface;
  return [service, serviceInterface](transport::Endpoint endpoint, const std::string& request, std::string& holder) {
    // Failures show as an empty or error answer.
    transport::post(service, endpoint, endpointPath(serviceInterface, endpoint), request, holder);
  };
}

std::string callService(RunState& state, const Poster& post, transport::Endpoint endpoint,
                        const std::string& request) {
  post(endpoint, request, state.responseHolder);
  return codec::sanitizeUtf8(state.responseHolder);
}

}  // namespace requests
