#pragma once
#include <functional>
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

// What a request asks of its transfer.
enum class Trace { Off, On };
enum class Connection { Reuse, Fresh };
// OnClosedConnection: a request that met a kept-alive connection which the
// server had closed goes once more, on a fresh connection. Only for a
// request that changes nothing at the service (a query): the server may
// have read it before it closed the connection.
enum class Retry { Never, OnClosedConnection };
struct RequestOptions {
  Trace trace = Trace::Off;
  long timeoutSeconds = 60;  // the whole transfer, upload and answer included
  // Fresh: a new connection of its own, left open for the requests after it.
  Connection connection = Connection::Reuse;
  Retry retry = Retry::Never;
  // Asked while the transfer goes on (about once a second at least): true
  // ends it at once, as a transfer error.
  std::function<bool()> abandon;
};

// How a transfer ended.
struct PostOutcome {
  int code = 0;               // the library's transfer result; 0 is success
  bool requestSent = false;   // bytes of the request were handed to a connection
  // What went wrong, in a line a person can act on; for an answer with a
  // redirect status (never followed), where it points.
  std::string error;
  long httpStatus = 0;        // the answer's HTTP status; 0 when none came
};

// An answer larger than this ends the transfer as a transfer error.
inline constexpr std::size_t kMaxAnswerBytes = 64u * 1024 * 1024;
// The trace of one transfer stops at this many bytes.
inline constexpr std::size_t kMaxTraceBytes = 64u * 1024;

// Initialises the HTTP library once for the process, before any transfer.
void initHttpLibrary();

// Posts the request (UTF-8 XML) to `path` under the service's base
// address, with the options' time limit and trace, and leaves in
// `responseHolder` the bytes of this transfer's answer body, all
// deliveries joined, without status and header lines; empty unless the
// transfer completed (an error, time-out, reset or an answer over
// kMaxAnswerBytes leaves it empty). An HTTP error status with a whole body
// is a completed transfer.
// A request is sent at most once: the library retries a request whose
// reused connection turns out closed, and that retry is refused once any
// of the request's bytes have gone out (the service may have read them; a
// repeated submission would report the invoice twice, and the service
// refuses a repeated request ID). Only with Retry::OnClosedConnection does
// such a request go once more, on a fresh connection.
// A redirect is not followed: its status and target come back.
// With Trace::On, the library's connection and header trace, never a body
// nor a credential, goes to standard error.
// With `connections`, the request reuses a connection an earlier request
// of the pool left open, unless it asks for a fresh one.
PostOutcome post(const ServiceAddress& service, std::string_view path, std::string_view requestText,
                 const RequestOptions& options, std::string& responseHolder,
                 const ConnectionPool* connections = nullptr);

}  // namespace transport
