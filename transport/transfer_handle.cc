#include "transport/transfer_handle.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "transport/trace_text.h"

namespace transport {
namespace {

// The part of a redirect's target that a message shows.
constexpr std::size_t kShownRedirectBytes = 200;

// Large enough that a large submission goes out in few pieces.
constexpr long kUploadBufferBytes = 512L * 1024;

// The answer's room is taken once, at its first bytes, from the length
// the server announces (within the cap): a large answer is then neither
// copied as it grows nor held twice while it moves. Without a length it
// grows geometrically, as a string does.
void reserveAnnounced(AnswerBody& body) {
  curl_off_t announced = -1;
  if (curl_easy_getinfo(body.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK || announced <= 0) return;
  body.text.reserve(static_cast<std::size_t>(std::min<curl_off_t>(announced, static_cast<curl_off_t>(kMaxAnswerBytes))));
}

size_t onResponseData(char* data, size_t size, size_t count, void* userData) {
  auto* body = static_cast<AnswerBody*>(userData);
  const size_t bytes = size * count;
  if (body->text.size() + bytes > kMaxAnswerBytes) return 0;  // the library ends the transfer with a write error
  if (body->text.empty()) reserveAnnounced(*body);
  body->text.append(data, bytes);
  return bytes;
}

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

bool isTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CRL_BADFILE:
      return true;
    default:
      return false;
  }
}

// The one thing most likely to mend a failed TLS handshake.
std::string tlsHint(std::string_view said, const std::string& caFile) {
  if (said.find("expired") != std::string_view::npos || said.find("not yet valid") != std::string_view::npos) {
    return "check this computer's clock";
  }
  if (!caFile.empty()) return "check that CAFILE in config.ini holds the authority that signed the service's certificate";
  return "check the system's certificate store, or name the service's authority in CAFILE in config.ini";
}

// The scheme, host and port of an address, without a user or password
// written into it, and without its path.
std::string shownAddress(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostAt = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t pathAt = std::min(url.find('/', hostAt), url.size());
  const std::size_t userEnd = url.rfind('@', pathAt);
  const std::size_t from = userEnd != std::string::npos && userEnd >= hostAt ? userEnd + 1 : hostAt;
  return url.substr(0, hostAt) + url.substr(from, pathAt - from);
}

// The service's address could not be reached at all.
bool isAddressFailure(CURLcode code) {
  return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT || code == CURLE_URL_MALFORMAT ||
         code == CURLE_UNSUPPORTED_PROTOCOL;
}

// A failure as the user can act on it: the library's own words where it
// has them (a TLS failure names the certificate's problem), the cap and
// the closed connection said plainly, an address that cannot be reached
// named with the key that holds it.
std::string failureText(CURLcode code, const char* errorText, const std::string& caFile, const std::string& url) {
  if (code == CURLE_WRITE_ERROR) return "the answer is larger than 64 MiB";  // only the cap refuses a write
  if (code == CURLE_SEND_FAIL_REWIND) {
    return "the service closed the connection kept open from an earlier request as this one went out";
  }
  if (isAddressFailure(code)) {
    std::string text = curl_easy_strerror(code);
    text.append(" (").append(shownAddress(url)).append("); check URL in config.ini, the network and https_proxy");
    return text;
  }
  if (!isTlsFailure(code)) return curl_easy_strerror(code);
  const std::string said = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  return said + "; " + tlsHint(said, caFile);
}

}  // namespace

TransferHandle::TransferHandle(const ServiceAddress& service, std::string_view path, std::string_view requestText,
                               const RequestOptions& options, const ConnectionPool* connections, BodySize bodySize)
    : upload_{requestText}, handle_(curl_easy_init()) {
  if (!handle_) return;
  body_.handle = handle_.get();
  url_ = service.baseUrl + std::string(path);
  caFile_ = service.caFile;
  curl_slist* list = nullptr;
  // "Expect:" turns off the 100-continue handshake that libcurl starts for
  // large bodies, and the wait of up to a second for servers that never
  // answer it. A body whose size is not known yet has its Content-Length
  // line last, where the library puts its own, and no chunked form.
  std::vector<const char*> lines{"Content-Type: application/xml", "Accept: application/xml", "Expect:"};
  if (bodySize == BodySize::Later) {
    lines.push_back("Transfer-Encoding:");
    lines.push_back("Content-Length: 0");
  }
  for (const char* line : lines) {
    curl_slist* extended = curl_slist_append(list, line);
    if (extended == nullptr) break;
    list = extended;
  }
  headers_.reset(list);

  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  // The request carries the password hash: never send it unencrypted.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
  const bool traced = options.trace == Trace::On;
  curl_easy_setopt(h, CURLOPT_VERBOSE, traced ? 1L : 0L);
  if (traced) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onTrace);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &trace_);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                   bodySize == BodySize::Later ? curl_off_t{-1} : static_cast<curl_off_t>(requestText.size()));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, onRequestData);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload_);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, onRewind);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &upload_);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onResponseData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_);
  if (!service.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, service.caFile.c_str());
  if (connections != nullptr && connections->share() != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, connections->share());
  if (options.connection == Connection::Fresh) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  if (options.abandon) {
    abandon_ = options.abandon;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &abandon_);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
}

void TransferHandle::setBody(std::string_view requestText) {
  upload_ = Upload{requestText};
  // The last header line is the Content-Length line kept for it.
  curl_slist* last = headers_.get();
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last == nullptr) return;
  const std::string line = "Content-Length: " + std::to_string(requestText.size());
  char* copy = static_cast<char*>(std::malloc(line.size() + 1));  // the list frees it with free()
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, line.c_str(), line.size() + 1);
  std::free(last->data);
  last->data = copy;
}

PostOutcome TransferHandle::perform(std::string& responseHolder) {
  if (!handle_) {
    responseHolder.clear();
    return {CURLE_FAILED_INIT, false, curl_easy_strerror(CURLE_FAILED_INIT), 0};
  }
  return finish(curl_easy_perform(handle_.get()), responseHolder);
}

PostOutcome TransferHandle::finish(int result, std::string& responseHolder) {
  // A cut-off answer (reset, time-out, closed early, over the cap) could
  // still hold a plausible token or transaction ID: only a completed
  // transfer counts.
  responseHolder = result == CURLE_OK ? std::move(body_.text) : std::string();
  const auto code = static_cast<CURLcode>(result);
  PostOutcome outcome{result, upload_.handedOver, result == CURLE_OK ? "" : failureText(code, errorText_, caFile_, url_), 0};
  if (result != CURLE_OK || !handle_) return outcome;
  curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &outcome.httpStatus);
  if (outcome.httpStatus >= 300 && outcome.httpStatus < 400) {
    const char* target = nullptr;
    curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_URL, &target);
    // The server's header line: a long one is shown in part.
    std::string shown = target != nullptr ? std::string(target).substr(0, kShownRedirectBytes) : "an address it did not name";
    if (target != nullptr && std::strlen(target) > kShownRedirectBytes) shown += "...";
    outcome.error = "the service answered with a redirect to " + shown + ": check URL in config.ini";
  }
  return outcome;
}

}  // namespace transport
