#include "codec/exchange_token_decoder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "codec/base64.h"
#include "codec/windows1250.h"

namespace codec {
namespace {

constexpr std::size_t kBlock = 16;
using Block = std::array<unsigned char, kBlock>;

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The key is the first 16 bytes of the key's windows-1250 form; a shorter
// key is filled up with zero bytes.
std::array<unsigned char, kBlock> keyBytes(std::string_view exchangeKey) {
  const std::string ansi = utf8ToWindows1250(exchangeKey);
  std::array<unsigned char, kBlock> key{};
  for (std::size_t i = 0; i < kBlock && i < ansi.size(); ++i) key[i] = static_cast<unsigned char>(ansi[i]);
  return key;
}

// The block at `offset`. A short last block is its bytes, one zero byte,
// then the previous block's bytes in the positions after that (zero bytes
// when there is no previous block).
Block blockAt(const std::string& cipher, std::size_t offset) {
  Block block{};
  const std::size_t remaining = cipher.size() - offset;
  if (remaining >= kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) block[i] = static_cast<unsigned char>(cipher[offset + i]);
    return block;
  }
  for (std::size_t i = 0; i < remaining; ++i) block[i] = static_cast<unsigned char>(cipher[offset + i]);
  block[remaining] = 0;
  if (offset >= kBlock) {
    for (std::size_t i = remaining + 1; i < kBlock; ++i) {
      block[i] = static_cast<unsigned char>(cipher[offset - kBlock + i]);
    }
  }
  return block;
}

void removePadding(std::string& plain) {
  const int c = static_cast<signed char>(plain.back());
  if (c >= 1 && static_cast<std::size_t>(c) <= plain.size()) plain.erase(plain.size() - static_cast<std::size_t>(c));
}

}  // namespace

std::string decryptExchangeToken(std::string_view encodedToken, std::string_view exchangeKey) {
  const std::string cipher = decodeBase64(encodedToken);
  if (cipher.empty()) throw std::runtime_error("exchange token holds no ciphertext");

  const auto key = keyBytes(exchangeKey);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return "0";
  }

  std::string plain;
  for (std::size_t offset = 0; offset < cipher.size(); offset += kBlock) {
    const Block in = blockAt(cipher, offset);
    Block out{};
    int outLength = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &outLength, in.data(), static_cast<int>(kBlock)) != 1 ||
        outLength != static_cast<int>(kBlock)) {
      throw std::runtime_error("AES block decryption failed");
    }
    // The block's bytes up to its first zero byte.
    const auto end = std::find(out.begin(), out.end(), static_cast<unsigned char>(0));
    plain.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(end - out.begin()));
  }
  if (plain.empty()) throw std::runtime_error("exchange token decrypts to nothing");
  removePadding(plain);
  return windows1250ToUtf8(plain);
}

}  // namespace codec
