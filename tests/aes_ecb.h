#pragma once
// AES-128-ECB without padding, straight from libcrypto, as the service
// encrypts exchange tokens; `input` is a whole number of 16-byte blocks.
#include <openssl/evp.h>

#include <string>

enum class AesDirection { Encrypt, Decrypt };

inline std::string aes128Ecb(const std::string& key16, const std::string& input, AesDirection direction) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key16.data()), nullptr,
                    direction == AesDirection::Encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(input.size(), '\0');
  int n = 0;
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                   reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}
