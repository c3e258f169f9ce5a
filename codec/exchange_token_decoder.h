#pragma once
#include <string>
#include <string_view>

namespace codec {

// The plain exchange token: the Base64 ciphertext decrypted block by block
// with AES-128-ECB under the exchange key's windows-1250 bytes, each block
// cut at its first zero byte, PKCS#7-style pad bytes taken off, the rest
// read as windows-1250. Returns "0" when the key schedule cannot be set up.
// Throws std::runtime_error when the ciphertext or the plain bytes are
// empty.
std::string decryptExchangeToken(std::string_view encodedToken, std::string_view exchangeKey);

}  // namespace codec
