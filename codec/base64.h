#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace codec {

// Base64 (RFC 4648 standard alphabet, padded) of the bytes, on one line.
std::string encodeBase64(std::string_view bytes);

// The length of the Base64 text of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The bytes that the alphabet characters of the text encode. Every other
// character, "=" included, is skipped wherever it stands; an incomplete
// last group gives the whole bytes it holds. Never fails.
std::string decodeBase64(std::string_view text);

// The same, written over the text itself (the bytes are never longer than
// the text that encodes them): returns how many bytes begin it now.
std::size_t decodeBase64InPlace(char* text, std::size_t length);

}  // namespace codec
