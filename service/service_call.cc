#include "service/service_call.h"

#include <memory>

#include "requests/service_interface.h"

namespace service {

ServicePoster httpsPoster(const RunState& config) {
  transport::ServiceAddress address{config.serviceUrl, config.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (address.baseUrl.ends_with('/')) address.baseUrl.pop_back();
  auto connections = std::make_shared<transport::ConnectionPool>();
  return [address, connections](const Operation& operation, const std::string& request, std::string& holder) {
    // The 3.0 time limit: the service's processing time, connecting and,
    // for a large body, its upload on a slow line.
    const transport::Endpoint limitsOf = operation.connection == transport::Connection::Fresh
                                             ? transport::Endpoint::ManageInvoice
                                             : transport::Endpoint::QueryInvoiceStatus;
    transport::RequestOptions options = requests::requestOptions(ServiceInterface::V3_0, limitsOf, request.size());
    options.trace = transport::Trace::Off;
    options.connection = operation.connection;
    return transport::post(address, operationPath(operation), request, options, holder, connections.get());
  };
}

ServiceAnswer exchange(const ServicePoster& post, const Operation& operation, const std::string& request) {
  std::string holder;
  const transport::PostOutcome outcome = post(operation, request, holder);
  if (outcome.code != 0) {
    throw NoAnswer("no answer from the service to " + std::string(operation.name) + ": " + outcome.error,
                   outcome.requestSent);
  }
  try {
    return readAnswer(holder, outcome.httpStatus);
  } catch (const std::runtime_error& unreadable) {
    throw NoAnswer(std::string(operation.name) + ": " + unreadable.what(), true);
  }
}

}  // namespace service
