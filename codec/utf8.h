#pragma once
// UTF-8 helpers for texts that the rest of the program keeps as UTF-8
// std::string but whose rules count UTF-16 code units.
#include <cstddef>
#include <string>
#include <string_view>

namespace codec {

// Returns the bytes as valid UTF-8: every malformed sequence (bad lead or
// continuation byte, overlong form, surrogate, value past U+10FFFF, a
// sequence cut short) becomes U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// Number of UTF-16 code units of a valid UTF-8 text.
std::size_t utf16Length(std::string_view utf8);

// The longest prefix of a valid UTF-8 text that fits into `units` UTF-16
// code units without splitting a character.
std::string_view utf16Prefix(std::string_view utf8, std::size_t units);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The code point of the well-formed sequence that begins a text, its
// length in `length`; length 0 when the text does not begin with one.
char32_t firstCodePoint(std::string_view utf8, std::size_t& length);

// UTF-16 (little or big endian, no byte-order mark) to UTF-8 and back.
// Unpaired surrogates become U+FFFD.
enum class Utf16Order { LittleEndian, BigEndian };
std::string utf16ToUtf8(std::string_view bytes, Utf16Order order);
std::string utf8ToUtf16(std::string_view utf8, Utf16Order order);

}  // namespace codec
