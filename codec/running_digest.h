#pragma once
// A digest of a text that arrives in pieces.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace codec {

// The digests the service asks of an invoice's Base64 text: interface
// 1.1's CRC-32 checksum (as an unsigned decimal number) and interface 3.0's
// SHA3-512 of an invoice operation (upper-case hex); and SHA-256 (upper-case
// hex), what a submission keeps of a file to tell whether it changed.
enum class DigestKind { Crc32Decimal, Sha3_512UpperHex, Sha256UpperHex };

class RunningDigest {
 public:
  explicit RunningDigest(DigestKind kind);

  void update(std::string_view bytes);
  // The digest of everything given so far, in the kind's text form.
  std::string finish();

 private:
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };

  DigestKind kind_;
  unsigned long crc_ = 0;
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

}  // namespace codec
