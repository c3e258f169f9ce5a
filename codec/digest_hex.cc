/*
 * Turns bytes into upper-case hexadecimal digests with OpenSSL. The public SHA functions differ
 * only in the algorithm and the name they hand to one shared helper, which feeds pieces into a
 * single context and passes the raw digest to upperHex. Because the pieces run into one hash,
 * their order counts but their borders do not: "ab" and "c" give what "abc" gives.
 */
#include "codec/digest_hex.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace codec {
namespace {

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

std::string upperHexDigest(const std::vector<std::string_view>& pieces, const EVP_MD* algorithm, const char* name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const DigestContext ctx(EVP_MD_CTX_new());
  // Once a step fails, ok stays false and the later calls are skipped, so a null context is never
  // used and one throw below covers every failure.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), algorithm, nullptr) == 1;
  for (const std::string_view piece : pieces) ok = ok && EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw std::runtime_error(std::string(name) + " digest failed");
  }
  return upperHex(digest, length);
}

}  // namespace

std::string upperHex(const unsigned char* bytes, std::size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    // The high half comes first and zeros are kept: 0x0A gives "0A", so the result always has 2 *
    // length digits.
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0x0F];
  }
  return hex;
}

std::string sha512UpperHex(std::string_view utf8) { return upperHexDigest({utf8}, EVP_sha512(), "SHA-512"); }

std::string sha256UpperHex(std::string_view bytes) { return upperHexDigest({bytes}, EVP_sha256(), "SHA-256"); }

std::string sha3_512UpperHex(std::string_view utf8) { return upperHexDigest({utf8}, EVP_sha3_512(), "SHA3-512"); }

std::string sha3_512UpperHex(const std::vector<std::string_view>& pieces) {
  return upperHexDigest(pieces, EVP_sha3_512(), "SHA3-512");
}

}  // namespace codec
