// The floor of three requests: each body posted with libcurl on a fresh
// connection (with --reuse, all three on one connection), nothing else done.
//   libcurl_floor [--reuse] CAFILE URL1 BODY1 URL2 BODY2 URL3 BODY3
#include <curl/curl.h>

#include <iostream>
#include <string>

#include "floor_io.h"

int main(int argc, char** argv) {
  const bool reuse = argc == 9 && std::string(argv[1]) == "--reuse";
  if (reuse) {
    --argc;
    ++argv;
  }
  if (argc != 8) {
    std::cerr << "usage: libcurl_floor [--reuse] CAFILE URL1 BODY1 URL2 BODY2 URL3 BODY3\n";
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int failures = 0;
  CURL* shared = reuse ? curl_easy_init() : nullptr;
  for (int i = 2; i < argc; i += 2) {
    const std::string body = slurp(argv[i + 1]);
    CURL* h = reuse ? shared : curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/xml");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, argv[i]);
    curl_easy_setopt(h, CURLOPT_CAINFO, argv[1]);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    if (curl_easy_perform(h) != CURLE_OK) ++failures;
    curl_slist_free_all(headers);
    if (!reuse) curl_easy_cleanup(h);
  }
  if (shared != nullptr) curl_easy_cleanup(shared);
  curl_global_cleanup();
  return failures == 0 ? 0 : 1;
}
