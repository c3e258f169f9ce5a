#pragma once
// The connection of a request not made yet, opened (TCP and TLS) on a
// thread of its own while the requests before it go on, so that the
// request goes out as soon as it is ready. The connection is new and
// carries that request first and alone: nothing is ever sent on it before,
// and the request is never sent twice. One held open, idle, for longer
// than kLongestHold is not used: a server or a gateway in between may have
// closed it by then (many give a connection some 20 s to send its
// request), and a request cut off there would leave its outcome unknown.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "transport/connection_pool.h"
#include "transport/http_poster.h"
#include "transport/transfer_handle.h"

namespace transport {

inline constexpr std::chrono::seconds kLongestHold{10};

class EarlyConnection {
 public:
  // Starts opening a connection for a request to `path`.
  EarlyConnection(const ServiceAddress& service, std::string_view path, const ConnectionPool* connections);
  // A connection never used is closed having carried nothing.
  ~EarlyConnection();
  EarlyConnection(const EarlyConnection&) = delete;
  EarlyConnection& operator=(const EarlyConnection&) = delete;

  // Sends the request on the connection (once it is open), within the
  // options' time limit counted from now, as post() does. Nothing when the
  // connection could not be opened before this call, or has been held
  // open longer than kLongestHold: nothing of the request has gone out
  // then, and the caller posts it as usual.
  std::optional<PostOutcome> post(std::string_view requestText, const RequestOptions& options,
                                  std::string& responseHolder);

 private:
  static int onOpened(void* self, char*, char*, int, int);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  void run();

  using Clock = std::chrono::steady_clock;

  TransferHandle transfer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requestReady_ = false;
  bool abandoned_ = false;
  bool ended_ = false;
  bool timedOut_ = false;
  Clock::time_point deadline_{};
  std::optional<Clock::time_point> openedAt_;
  int result_ = 0;
  std::thread worker_;
};

}  // namespace transport
