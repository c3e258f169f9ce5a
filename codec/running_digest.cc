/*
 * Computes a digest over text given in pieces, by zlib's CRC-32 or an OpenSSL hash. The kind
 * chosen at construction decides which state is used: crc_ for the checksum, context_ for the
 * hashes. Call update in text order, then finish once.
 */
#include "codec/running_digest.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "codec/digest_hex.h"

namespace codec {
namespace {

constexpr std::size_t kMaxCrcChunk = 1u << 30;  // crc32 takes a uInt length

}  // namespace

RunningDigest::RunningDigest(DigestKind kind) : kind_(kind) {
  if (kind_ == DigestKind::Crc32Decimal) {
    // The CRC kind leaves context_ null, so update and finish must test the kind before touching
    // it.
    crc_ = crc32(0L, Z_NULL, 0);
    return;
  }
  const bool sha256 = kind_ == DigestKind::Sha256UpperHex;
  context_.reset(EVP_MD_CTX_new());
  if (!context_ || EVP_DigestInit_ex(context_.get(), sha256 ? EVP_sha256() : EVP_sha3_512(), nullptr) != 1) {
    throw std::runtime_error(sha256 ? "SHA-256 is not available" : "SHA3-512 is not available");
  }
}

void RunningDigest::update(std::string_view bytes) {
  if (kind_ != DigestKind::Crc32Decimal) {
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    // A piece of 2.5 GiB takes three rounds, of 1, 1 and 0.5 GiB, each continuing from the last
    // crc_.
    const std::size_t n = std::min(bytes.size(), kMaxCrcChunk);
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
}

std::string RunningDigest::finish() {
  // The number is not padded with zeros, and no input at all gives "0".
  if (kind_ == DigestKind::Crc32Decimal) return std::to_string(crc_ & 0xFFFFFFFFUL);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // This ends the OpenSSL context, so a hashing object takes no more text afterwards.
  if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) throw std::runtime_error("the digest failed");
  return upperHex(digest, length);
}

}  // namespace codec
