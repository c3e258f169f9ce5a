#pragma once
// The character encodings that INI files come in, so that a file can be
// read as UTF-8 and written back in the encoding it had.
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace files {

enum class TextEncoding { Utf8, Utf8WithBom, Utf16LittleEndian, Utf16BigEndian, Windows1250 };

struct DecodedText {
  TextEncoding encoding = TextEncoding::Utf8;
  std::string utf8;  // without byte-order mark
};

// A byte-order mark names UTF-8 or UTF-16; without one, valid UTF-8 is
// UTF-8 and anything else is windows-1250, as files carried over from
// Windows are.
DecodedText decodeIniText(std::string_view bytes);

// The bytes of the text in the encoding, byte-order mark included.
std::string encodeIniText(std::string_view utf8, TextEncoding encoding);

// One line of an INI text, split into its content and its line end ("\n",
// "\r\n" or nothing for an unterminated last line).
struct IniLine {
  std::string_view content;
  std::string_view ending;
};
std::vector<IniLine> splitIniLines(std::string_view text);

// The parts of a line that the INI rules see.
std::string_view trimIniBlanks(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> sectionNameOf(std::string_view line);
// The key name of a "key=value" line, or nothing for other lines (comments
// and lines without "=").
std::optional<std::string_view> keyNameOf(std::string_view line);

}  // namespace files
