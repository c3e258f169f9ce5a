// The floor of a submission's local work: parse the invoice file, serialise
// it, (with --gzip, compress it as gzip at zlib's default level,) Base64-
// encode, CRC-32 and SHA-512 (with --gzip, SHA3-512, as 3.0 signs) the
// result; nothing else.
//   local_work_floor [--gzip] INVOICE
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string gzipped(const unsigned char* bytes, std::size_t size) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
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

}  // namespace

int main(int argc, char** argv) {
  const bool gzip = argc == 3 && std::strcmp(argv[1], "--gzip") == 0;
  if (argc != 2 && !gzip) {
    std::fprintf(stderr, "usage: local_work_floor [--gzip] INVOICE\n");
    return 2;
  }
  xmlDoc* doc = xmlReadFile(argv[argc - 1], nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return 1;
  xmlChar* text = nullptr;
  int length = 0;
  xmlDocDumpMemoryEnc(doc, &text, &length, "UTF-8");
  xmlFreeDoc(doc);
  std::string payload;
  if (gzip) {
    payload = gzipped(text, static_cast<std::size_t>(length));
  } else {
    payload.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  }
  xmlFree(text);
  std::string base64(4 * ((payload.size() + 2) / 3) + 1, '\0');
  const int encoded = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                      reinterpret_cast<const unsigned char*>(payload.data()), static_cast<int>(payload.size()));
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(base64.data()), static_cast<uInt>(encoded));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(base64.data(), static_cast<std::size_t>(encoded), digest, &digestLength, gzip ? EVP_sha3_512() : EVP_sha512(),
             nullptr);
  std::printf("%lu %02x\n", crc, digest[0]);
  return 0;
}
