/*
 * Decrypts an exchange token and judges whether the result looks like one. The Base64 text becomes
 * ciphertext, whose size is checked before the key is built and OpenSSL decrypts it, and the plain
 * bytes are converted to UTF-8 last. Decryption does not call the plausibility test, so a caller
 * that wants a wrong key noticed despite matching padding has to run it on the result.
 */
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

}  // namespace

std::string decryptExchangeToken(std::string_view encodedToken, std::string_view exchangeKey) {
  const std::string cipher = decodeBase64(encodedToken);
  if (cipher.empty()) throw std::runtime_error("exchange token holds no ciphertext");
  // The empty case is caught before this line because 0 is also a multiple of 16 and would pass.
  if (cipher.size() % kBlock != 0) throw std::runtime_error("exchange token is not a whole number of AES blocks");

  const auto key = keyBytes(exchangeKey);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  // ECB chains no blocks and so takes no initialisation vector, hence the last nullptr.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1) {
    throw std::runtime_error("AES key schedule cannot be set up");
  }
  // libcrypto checks the padding whole: every pad byte must carry the
  // pad's length, 1 to 16.
  std::string plain(cipher.size() + kBlock, '\0');
  int updated = 0;
  int finished = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // With padding on, the update holds back the last block until the final call has checked it. A
  // 50-character token is padded with 14 bytes to 64: the update writes 48, the final call 2, and
  // the resize below cuts the buffer to 50.
  if (EVP_DecryptUpdate(ctx.get(), out, &updated, reinterpret_cast<const unsigned char*>(cipher.data()),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + updated, &finished) != 1) {
    throw std::runtime_error("exchange token does not decrypt to a padded text");
  }
  plain.resize(static_cast<std::size_t>(updated + finished));
  return windows1250ToUtf8(plain);
}

bool plausibleExchangeToken(std::string_view token) {
  constexpr std::size_t kLongestToken = 50;
  if (token.empty() || token.size() > kLongestToken) return false;
  // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
  // 0x7E).
  const bool printable = std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  return printable && token.find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace codec
