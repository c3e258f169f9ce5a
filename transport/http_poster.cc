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
  TransferHandle transfer(service, path, requestText, options, connections, BodySize::Known);
  return transfer.perform(responseHolder);
}

}  // namespace transport
