// The floor of a batch submission: the local work of the batch (each
// invoice file parsed and serialised, with --gzip compressed at level 1,
// Base64-encoded and hashed with SHA3-512 over its operation and Base64
// text) and one libcurl POST of the request body, nothing else.
//   submit_floor [--gzip] CAFILE URL BODY INVOICE...
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "floor_io.h"

namespace {

std::string gzipped(const unsigned char* bytes, std::size_t size) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, size), '\0');
  z.next_in = const_cast<unsigned char*>(bytes);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The invoice's per-index digest, as the signature takes it.
unsigned char digestOf(const char* path, bool gzip) {
  // Blanks between elements dropped, as the line form drops them.
  xmlDoc* doc = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (doc == nullptr) return 0;
  xmlChar* text = nullptr;
  int length = 0;
  xmlDocDumpMemoryEnc(doc, &text, &length, "UTF-8");
  xmlFreeDoc(doc);
  std::string payload = gzip ? gzipped(text, static_cast<std::size_t>(length))
                             : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  xmlFree(text);
  std::string item = "CREATE";
  const std::size_t start = item.size();
  item.resize(start + 4 * ((payload.size() + 2) / 3) + 1);
  const int encoded = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(item.data() + start),
                                      reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(item.data(), start + static_cast<std::size_t>(encoded), digest, &digestLength, EVP_sha3_512(), nullptr);
  return digest[0];
}

}  // namespace

int main(int argc, char** argv) {
  const bool gzip = argc > 1 && std::strcmp(argv[1], "--gzip") == 0;
  const int first = gzip ? 2 : 1;
  if (argc < first + 4) {
    std::fprintf(stderr, "usage: submit_floor [--gzip] CAFILE URL BODY INVOICE...\n");
    return 2;
  }
  unsigned check = 0;
  for (int i = first + 3; i < argc; ++i) check += digestOf(argv[i], gzip);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string body = slurp(argv[first + 2]);
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/xml");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, argv[first + 1]);
  curl_easy_setopt(h, CURLOPT_CAINFO, argv[first]);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode result = curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  curl_global_cleanup();
  std::printf("%u\n", check);
  return result == CURLE_OK ? 0 : 1;
}
