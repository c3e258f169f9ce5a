#include "transport/early_connection.h"

namespace transport {
namespace {

RequestOptions openingOptions() {
  RequestOptions options;
  options.connection = Connection::Fresh;
  options.timeoutSeconds = 0;  // the request's own limit is kept by onProgress, from the moment it is ready
  return options;
}

}  // namespace

EarlyConnection::EarlyConnection(const ServiceAddress& service, std::string_view path, const ConnectionPool* connections)
    : transfer_(service, path, {}, openingOptions(), connections, BodySize::Later) {
  CURL* h = transfer_.get();
  if (h == nullptr) {
    ended_ = true;
    result_ = CURLE_FAILED_INIT;
    return;
  }
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onOpened);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  worker_ = std::thread([this] { run(); });
}

EarlyConnection::~EarlyConnection() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void EarlyConnection::run() {
  const CURLcode result = curl_easy_perform(transfer_.get());
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    ended_ = true;
  }
  changed_.notify_all();
}

// The connection is open (TLS included) and nothing has been sent: the
// request waits here until it is ready, or is never made.
int EarlyConnection::onOpened(void* self, char*, char*, int, int) {
  auto* early = static_cast<EarlyConnection*>(self);
  std::unique_lock<std::mutex> lock(early->mutex_);
  early->openedAt_ = Clock::now();
  early->changed_.wait(lock, [early] { return early->requestReady_ || early->abandoned_; });
  return early->requestReady_ ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Ends the transfer when it is not wanted any more, or when the request,
// once ready, has taken longer than its time limit.
int EarlyConnection::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* early = static_cast<EarlyConnection*>(self);
  const std::lock_guard<std::mutex> lock(early->mutex_);
  if (early->abandoned_ && !early->requestReady_) return 1;
  if (early->requestReady_ && Clock::now() > early->deadline_) {
    early->timedOut_ = true;
    return 1;
  }
  return 0;
}

std::optional<PostOutcome> EarlyConnection::post(std::string_view requestText, const RequestOptions& options,
                                                 std::string& responseHolder) {
  bool stale = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) {
      // Opening failed before the request was ready: none of it went out.
      if (worker_.joinable()) worker_.join();
      return std::nullopt;
    }
    stale = openedAt_ && Clock::now() - *openedAt_ > kLongestHold;
    if (stale) {
      abandoned_ = true;  // closed having carried nothing
    } else {
      transfer_.setBody(requestText);
      deadline_ = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
      requestReady_ = true;
    }
  }
  changed_.notify_all();
  worker_.join();
  if (stale) return std::nullopt;
  // Past its time limit the request ends as the library ends one that is.
  return transfer_.finish(timedOut_ ? CURLE_OPERATION_TIMEDOUT : result_, responseHolder);
}

}  // namespace transport
