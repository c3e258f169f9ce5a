#include "transport/http_poster.h"

#include <curl/curl.h>

#include <cstdio>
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

size_t onResponseData(char* data, size_t size, size_t count, void* userData) {
  auto* body = static_cast<std::string*>(userData);
  const size_t bytes = size * count;
  if (body->size() + bytes > kMaxAnswerBytes) return 0;  // the library ends the transfer with a write error
  body->append(data, bytes);
  return bytes;
}

struct Trace {
  std::size_t written = 0;
  bool cut = false;
};

// The trace shows what the connection did and the header lines; bodies
// (the request holds the password hash and the signature) never appear,
// nor do credentials, and a server cannot flood the terminal.
int onTrace(CURL*, curl_infotype type, char* data, size_t size, void* userData) {
  auto* trace = static_cast<Trace*>(userData);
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

struct EndpointOptions {
  bool trace;
  long timeoutSeconds;
};

EndpointOptions optionsFor(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::TokenExchange: return {true, 20};
    case Endpoint::ManageInvoice: return {false, 20};
    case Endpoint::QueryInvoiceStatus: return {false, 60};
  }
  throw std::logic_error("unknown endpoint");
}

}  // namespace

void initHttpLibrary() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw std::runtime_error("the HTTP library cannot be initialised");
  }
}

int post(const ServiceAddress& service, Endpoint endpoint, std::string_view path, std::string_view requestText,
         std::string& responseHolder, const ConnectionPool* connections) {
  std::string body;
  Trace trace;
  const EndpointOptions options = optionsFor(endpoint);
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    responseHolder.clear();
    return CURLE_FAILED_INIT;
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
  curl_easy_setopt(h, CURLOPT_VERBOSE, options.trace ? 1L : 0L);
  if (options.trace) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onTrace);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &trace);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, requestText.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestText.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onResponseData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (!service.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, service.caFile.c_str());
  if (connections != nullptr && connections->share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, connections->share());

  const CURLcode result = curl_easy_perform(h);
  // A cut-off answer (reset, time-out, closed early, over the cap) could
  // still hold a plausible token or transaction ID: only a completed
  // transfer counts.
  responseHolder = result == CURLE_OK ? std::move(body) : std::string();
  return static_cast<int>(result);
}

}  // namespace transport
