#pragma once
#include <string>
#include <string_view>

namespace codec {

// The plain exchange token: the Base64 ciphertext decrypted with
// AES-128-ECB under the exchange key's windows-1250 bytes (its first 16,
// zero-filled when shorter), its PKCS#7 padding checked and taken off, the
// rest read as windows-1250. Throws std::runtime_error when the ciphertext
// is empty or not a whole number of blocks, or the padding is not
// PKCS#7's: what a wrong key almost always gives.
std::string decryptExchangeToken(std::string_view encodedToken, std::string_view exchangeKey);

}  // namespace codec
