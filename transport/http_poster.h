#pragma once
#include <string>
#include <string_view>

#include "transport/connection_pool.h"

namespace transport {

// The three operations; the status query is QueryInvoiceStatus in
// interface 1.1 and QueryTransactionStatus in 3.0.
enum class Endpoint { TokenExchange, ManageInvoice, QueryInvoiceStatus };

// Where the service lives: its base address (scheme, host, optional port,
// no trailing slash) and, optionally, a PEM bundle of the authorities to
// trust instead of the library's default store.
struct ServiceAddress {
  std::string baseUrl;
  std::string caFile;
};

// An answer larger than this ends the transfer as a transfer error.
inline constexpr std::size_t kMaxAnswerBytes = 64u * 1024 * 1024;
// The trace of one transfer stops at this many bytes.
inline constexpr std::size_t kMaxTraceBytes = 64u * 1024;

// Initialises the HTTP library once for the process, before any transfer.
void initHttpLibrary();

// Posts the request (UTF-8 XML) to the endpoint, at `path` under the
// service's base address, with the endpoint's time limit and trace, and leaves in
// `responseHolder` the bytes of this transfer's answer body, all
// deliveries joined, without status and header lines; empty unless the
// transfer completed (an error, time-out, reset or an answer over
// kMaxAnswerBytes leaves it empty). An HTTP error status with a whole body
// is a completed transfer.
// Returns the library's transfer result code (0 is success). The token
// exchange writes the library's connection and header trace, never a body
// nor a credential, to standard error.
// With `connections`, the request reuses a connection an earlier request
// of the pool left open.
int post(const ServiceAddress& service, Endpoint endpoint, std::string_view path, std::string_view requestText,
         std::string& responseHolder, const ConnectionPool* connections = nullptr);

}  // namespace transport
