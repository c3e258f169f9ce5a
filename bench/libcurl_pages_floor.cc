// The floor of a paged listing: each page's request body posted with
// libcurl, one after the other on one kept-alive connection, the answers
// read and dropped; nothing else done. With --parse, each answer is also
// parsed by libxml2 into a tree and freed: the least XML work that any
// reader of the answers does.
//   libcurl_pages_floor [--parse] CAFILE URL BODY...
#include <curl/curl.h>
#include <libxml/parser.h>

#include <iostream>
#include <string>

#include "floor_io.h"

namespace {

size_t keep(char* data, size_t size, size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  const bool parse = argc > 1 && std::string(argv[1]) == "--parse";
  if (parse) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::cerr << "usage: libcurl_pages_floor [--parse] CAFILE URL BODY...\n";
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/xml");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, argv[2]);
  curl_easy_setopt(h, CURLOPT_CAINFO, argv[1]);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  std::string answer;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, parse ? keep : discard);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string body = slurp(argv[i]);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    answer.clear();
    if (curl_easy_perform(h) != CURLE_OK) ++failures;
    if (parse) {
      xmlDoc* doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), "answer.xml", nullptr, XML_PARSE_NONET);
      if (doc == nullptr) ++failures;
      xmlFreeDoc(doc);
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  curl_global_cleanup();
  return failures == 0 ? 0 : 1;
}
