/*
 * Hashes the whole text with OpenSSL's one-call SHA-512 and spells out each digest byte as two hex
 * digits, high half first, so that 0x0A becomes "0A". A failed digest throws instead of giving a
 * partial result.
 */
#include "codec/sha512_hex.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace codec {

std::string sha512UpperHex(std::string_view utf8) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(utf8.data(), utf8.size(), digest, &length, EVP_sha512(), nullptr) != 1) {
    throw std::runtime_error("SHA-512 digest failed");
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

}  // namespace codec
