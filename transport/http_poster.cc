/*
 * Sets up libcurl and runs each post on a transfer handle of its own, with at most one repeat
 * here.
 */
#include "transport/http_poster.h"

#include <curl/curl.h>

#include <stdexcept>

#include "transport/transfer_handle.h"

namespace transport {

void initHttpLibrary() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("the HTTP library cannot be initialised");
  }
}

PostOutcome post(const ServiceAddress& service, std::string_view path, std::string_view requestText,
                 const RequestOptions& options, std::string& responseHolder, const ConnectionPool* connections) {
  const PostOutcome outcome =
      TransferHandle(service, path, requestText, options, connections, BodySize::Known).perform(responseHolder);
  // libcurl reports this code when it wants to resend but cannot rewind the body; any other
  // failure, a time-out for instance, is returned as it is, even with OnClosedConnection.
  if (outcome.code != CURLE_SEND_FAIL_REWIND || options.retry != Retry::OnClosedConnection) return outcome;
  // The library found the kept-alive connection closed and could not send
  // the request again on its own.
  RequestOptions fresh = options;
  // Keeps the repeat off the pooled connections, which may be closed as well.
  fresh.connection = Connection::Fresh;
  return TransferHandle(service, path, requestText, fresh, connections, BodySize::Known).perform(responseHolder);
}

}  // namespace transport
