#pragma once
// The character encodings that INI files come in, so that a file can be
// read as UTF-8 and edited in the encoding it has.
#include <cstddef>
#include <string>
#include <string_view>

namespace files {

enum class TextEncoding { Utf8, Utf8WithBom, Utf16LittleEndian, Utf16BigEndian, Windows1250 };

struct DecodedText {
  TextEncoding encoding = TextEncoding::Utf8;
  std::string utf8;  // without byte-order mark
};

// A byte-order mark names UTF-8 or UTF-16; without one, valid UTF-8 is
// UTF-8 and anything else is windows-1250, as files carried over from
// Windows are.
TextEncoding detectIniEncoding(std::string_view bytes);
// The length of the byte-order mark that begins a file of the encoding.
std::size_t byteOrderMarkLength(TextEncoding encoding);
DecodedText decodeIniText(std::string_view bytes);

}  // namespace files
