#include "codec/digest_hex.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace codec {
namespace {

std::string upperHexDigest(std::string_view utf8, const EVP_MD* algorithm, const char* name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(utf8.data(), utf8.size(), digest, &length, algorithm, nullptr) != 1) {
    throw std::runtime_error(std::string(name) + " digest failed");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string sha512UpperHex(std::string_view utf8) { return upperHexDigest(utf8, EVP_sha512(), "SHA-512"); }

std::string sha3_512UpperHex(std::string_view utf8) { return upperHexDigest(utf8, EVP_sha3_512(), "SHA3-512"); }

}  // namespace codec
