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
    // A query changes nothing at the service: one that met a kept-alive
    // connection the service had closed may go once more on a fresh one.
    // Never a submission or an annulment.
    if (operation.name.starts_with("query")) options.retry = transport::Retry::OnClosedConnection;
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
  // A redirect is not followed: the request has left, unanswered.
  if (outcome.httpStatus >= 300 && outcome.httpStatus < 400) throw NoAnswer(outcome.error, true);
  try {
    return readAnswer(holder, outcome.httpStatus, operation);
  } catch (const std::exception& unreadable) {  // bad_alloc too: the request has left either way
    throw NoAnswer(std::string(operation.name) + ": " + unreadable.what(), true);
  }
}

}  // namespace service
