#pragma once
// The character encodings that INI files come in, so that a file can be
// read as UTF-8 and edited in the encoding it has.
#include <cstddef>
#include <optional>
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
// The encoding a byte-order mark at the start names; the first three bytes
// tell (fewer only where the file is shorter).
std::optional<TextEncoding> encodingByMark(std::string_view start);

// Whether a text that arrives in pieces is valid UTF-8 as a whole, as
// codec::isValidUtf8 would find it: a sequence split between two pieces
// is held (three bytes at most) until the rest of it arrives.
class Utf8Validity {
 public:
  void add(std::string_view bytes);
  // After the last piece: a sequence cut short at the end is invalid.
  bool valid() const { return valid_ && held_.empty(); }

 private:
  bool completeHeld(std::string_view& bytes);

  bool valid_ = true;
  std::string held_;
};
// The length of the byte-order mark that begins a file of the encoding.
std::size_t byteOrderMarkLength(TextEncoding encoding);
DecodedText decodeIniText(std::string_view bytes);

}  // namespace files
