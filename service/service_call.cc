#include "service/service_call.h"

#include <memory>
#include <optional>

#include "requests/service_interface.h"
#include "transport/early_connection.h"

namespace service {

ServicePoster httpsPoster(const RunState& config) {
  transport::ServiceAddress address{config.serviceUrl, config.caFile};
  // "https://host/" would otherwise give "https://host//invoiceService/...".
  while (address.baseUrl.ends_with('/')) address.baseUrl.pop_back();
  // The run's shared connections, and the one opened ahead for the next
  // request of a fresh-connection operation (the pool outlives it).
  struct Connections {
    transport::ConnectionPool pool;
    std::unique_ptr<transport::EarlyConnection> ahead;
    std::string aheadPath;
  };
  auto connections = std::make_shared<Connections>();
  return [address, connections](const Operation& operation, const std::string& request, std::string& holder,
                                NextRequest next) {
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
    const std::string path = operationPath(operation);
    if (operation.connection != transport::Connection::Fresh) {
      return transport::post(address, path, request, options, holder, &connections->pool);
    }
    // The connection opened for this request, if one was; whatever this
    // request's outcome, it is never used for another.
    const std::unique_ptr<transport::EarlyConnection> early = std::move(connections->ahead);
    const bool ours = early && connections->aheadPath == path;
    if (next == NextRequest::SameOperation) {
      connections->ahead = std::make_unique<transport::EarlyConnection>(address, path, &connections->pool);
      connections->aheadPath = path;
    }
    if (ours) {
      if (const std::optional<transport::PostOutcome> outcome = early->post(request, options, holder)) return *outcome;
    }
    return transport::post(address, path, request, options, holder, &connections->pool);
  };
}

ServiceAnswer exchange(const ServicePoster& post, const Operation& operation, const std::string& request,
                       NextRequest next) {
  std::string holder;
  const transport::PostOutcome outcome = post(operation, request, holder, next);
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
