#pragma once
// One HTTPS POST transfer of the program: the library's handle with the
// options every request has (HTTPS only, the headers, the time limit, the
// trace, the answer's cap, the request handed out so that it is never sent
// twice), and what it brought back.
#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "transport/connection_pool.h"
#include "transport/http_poster.h"

namespace transport {

// The request body handed to the library as it asks for it, so that a
// retry it would make on its own (on a reused connection found closed)
// must rewind the body first, and that rewind is refused once any byte has
// gone out.
struct Upload {
  std::string_view body;
  std::size_t offset = 0;
  bool handedOver = false;
};

struct TraceState {
  std::size_t written = 0;
  bool cut = false;
};

// The answer as it arrives, and the handle that tells its announced length.
struct AnswerBody {
  CURL* handle = nullptr;
  std::string text;
};

// Known: the body is given now. Later: it is given by setBody before the
// request goes out (a connection opened ahead of it); its Content-Length
// line is then written by the program, last, where the library puts its own.
enum class BodySize { Known, Later };

class TransferHandle {
 public:
  TransferHandle(const ServiceAddress& service, std::string_view path, std::string_view requestText,
                 const RequestOptions& options, const ConnectionPool* connections, BodySize bodySize);
  TransferHandle(const TransferHandle&) = delete;
  TransferHandle& operator=(const TransferHandle&) = delete;

  // Null when the library could not make one.
  CURL* get() const { return handle_.get(); }

  void setBody(std::string_view requestText);

  // Runs the transfer to its end.
  PostOutcome perform(std::string& responseHolder);
  // How a transfer that ended with the library's `result` went; the answer
  // goes to the holder when it completed.
  PostOutcome finish(int result, std::string& responseHolder);

 private:
  struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  std::string url_;
  std::string caFile_;
  AnswerBody body_;
  char errorText_[CURL_ERROR_SIZE] = {};  // the library's own words on a failure
  std::function<bool()> abandon_;  // asked during the transfer: true ends it
  TraceState trace_;
  Upload upload_;
  std::unique_ptr<curl_slist, SlistDeleter> headers_;
  std::unique_ptr<CURL, CurlDeleter> handle_;
};

}  // namespace transport
