#include "transport/http_poster.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "transport/trace_text.h"

namespace transport {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Large enough that a large submission goes out in few pieces.
constexpr long kUploadBufferBytes = 512L * 1024;

size_t onResponseData(char* data, size_t size, size_t count, void* userData) {
  auto* body = static_cast<std::string*>(userData);
  const size_t bytes = size * count;
  if (body->size() + bytes > kMaxAnswerBytes) return 0;  // the library ends the transfer with a write error
  body->append(data, bytes);
  return bytes;
}

struct TraceState {
  std::size_t written = 0;
  bool cut = false;
};

// The trace shows what the connection did and the header lines; bodies
// (the request holds the password hash and the signature) never appear,
// nor do credentials, and a server cannot flood the terminal.
int onTrace(CURL*, curl_infotype type, char* data, size_t size, void* userData) {
  auto* trace = static_cast<TraceState*>(userData);
  const char* prefix = nullptr;
  switch (type) {
    case CURLINFO_TEXT: prefix = "* "; break;
    case CURLINFO_HEADER_IN: prefix = "< "; break;
    case CURLINFO_HEADER_OUT: prefix = "> "; break;
    default: return 0;
  }
  if (trace->cut) return 0;
  const std::string text = traceText(prefix, std::string_view(data, size));
  if (trace->written + text.size() > kMaxTraceBytes) {
    trace->cut = true;
    std::fputs("* [the rest of this transfer's trace is left out]\n", stderr);
    return 0;
  }
  trace->written += text.size();
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 0;
}

// The request body, handed to the library as it asks for it, so that a
// retry it would make on its own (on a reused connection found closed)
// must rewind the body first, and that rewind is refused once any byte has
// gone out.
struct Upload {
  std::string_view body;
  std::size_t offset = 0;
  bool handedOver = false;
};

size_t onRequestData(char* buffer, size_t size, size_t count, void* userData) {
  auto* upload = static_cast<Upload*>(userData);
  const std::size_t n = std::min(size * count, upload->body.size() - upload->offset);
  std::memcpy(buffer, upload->body.data() + upload->offset, n);
  upload->offset += n;
  upload->handedOver = upload->handedOver || n > 0;
  return n;
}

int onRewind(void* userData, curl_off_t offset, int origin) {
  auto* upload = static_cast<Upload*>(userData);
  if (upload->handedOver || offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_FAIL;
  upload->offset = 0;
  return CURL_SEEKFUNC_OK;
}

// Non-zero ends the transfer (CURLE_ABORTED_BY_CALLBACK).
int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abandon = static_cast<const std::function<bool()>*>(userData);
  return (*abandon)() ? 1 : 0;
}

}  // namespace

void initHttpLibrary() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("the HTTP library cannot be initialised");
  }
}

PostOutcome post(const ServiceAddress& service, std::string_view path, std::string_view requestText,
                 const RequestOptions& options, std::string& responseHolder, const ConnectionPool* connections) {
  std::string body;
  TraceState trace;
  Upload upload{requestText};
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    responseHolder.clear();
    return {CURLE_FAILED_INIT, false, curl_easy_strerror(CURLE_FAILED_INIT)};
  }
  const std::string url = service.baseUrl + std::string(path);
  curl_slist* list = nullptr;
  // "Expect:" turns off the 100-continue handshake that libcurl starts for
  // large bodies, and the wait of up to a second for servers that never
  // answer it.
  for (const char* line : {"Content-Type: application/xml", "Accept: application/xml", "Expect:"}) {
    curl_slist* extended = curl_slist_append(list, line);
    if (extended == nullptr) break;
    list = extended;
  }
  const HeaderList headers(list);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // The request carries the password hash: never send it unencrypted.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const bool traced = options.trace == Trace::On;
  curl_easy_setopt(h, CURLOPT_VERBOSE, traced ? 1L : 0L);
  if (traced) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onTrace);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &trace);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestText.size()));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, onRequestData);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, onRewind);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &upload);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onResponseData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (!service.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, service.caFile.c_str());
  if (connections != nullptr && connections->share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, connections->share());
  if (options.connection == Connection::Fresh) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  if (options.abandon) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &options.abandon);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode result = curl_easy_perform(h);
  // A cut-off answer (reset, time-out, closed early, over the cap) could
  // still hold a plausible token or transaction ID: only a completed
  // transfer counts.
  responseHolder = result == CURLE_OK ? std::move(body) : std::string();
  return {static_cast<int>(result), upload.handedOver, result == CURLE_OK ? "" : curl_easy_strerror(result)};
}

}  // namespace transport
