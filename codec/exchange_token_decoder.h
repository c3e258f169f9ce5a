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

// Whether a decrypted token can be the service's: its tokens are printable
// ASCII, and its schema takes 1 to 50 characters that are not all blanks.
// Anything else came out of decrypting with another key (whose padding
// happened to look right).
bool plausibleExchangeToken(std::string_view token);

}  // namespace codec
