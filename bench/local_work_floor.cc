// The floor of a submission's local work: parse the invoice file, serialise
// it, Base64-encode, CRC-32 and SHA-512 the result; nothing else.
//   local_work_floor INVOICE
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: local_work_floor INVOICE\n");
    return 2;
  }
  xmlDoc* doc = xmlReadFile(argv[1], nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return 1;
  xmlChar* text = nullptr;
  int length = 0;
  xmlDocDumpMemoryEnc(doc, &text, &length, "UTF-8");
  xmlFreeDoc(doc);
  std::string base64(4 * ((static_cast<std::size_t>(length) + 2) / 3) + 1, '\0');
  const int encoded = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), text, length);
  xmlFree(text);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(base64.data()), static_cast<uInt>(encoded));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(base64.data(), static_cast<std::size_t>(encoded), digest, &digestLength, EVP_sha512(), nullptr);
  std::printf("%lu %02x\n", crc, digest[0]);
  return 0;
}
