/*
 * Checks the reading of INI text from raw bytes to a single value. decodeIniText finds the
 * encoding and gives UTF-8, splitIniLines cuts text into lines that remember their own ends, and
 * findIniValue looks up a key within a section. The last test also sends each file through
 * editIniValues, which must give back the same bytes when the value does not change.
 */
#include "files/ini_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/ini_lines.h"
#include "files/ini_text.h"
#include "files/ini_writer.h"

namespace {

// A literal with its embedded zero bytes.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the terminating zero of the literal, which is not part of the file. Building from a
  // plain pointer would stop at the first zero byte, right after the "[" of the UTF-16LE case.
  return std::string(literal, N - 1);
}

TEST(IniReader, WindowsProfileRules) {
  const std::string text =
      "; comment\n"
      "orphan=before any section\n"
      "[head]\r\n"
      "  login  =  user1 \r\n"
      "Quoted=\"  padded  \"\n"
      "half=\"open\n"
      ";PASSWORD=commented\n"
      "empty=\n"
      "noequals\n"
      "login=second\n"
      "[ Other ]\n"
      "key=other\n"
      "[HEAD]\n"
      "late=from repeated section\n";
  struct Case { const char* section; const char* key; std::optional<std::string> value; } cases[] = {
      {"HEAD", "LOGIN", "user1"},       // case-insensitive names, trimmed, first one wins
      {"head", "quoted", "  padded  "}, // one pair of quotes off, blanks inside kept
      {"HEAD", "half", "\"open"},
      {"HEAD", "PASSWORD", std::nullopt},
      {"HEAD", "empty", ""},
      {"HEAD", "noequals", std::nullopt},
      {"HEAD", "orphan", std::nullopt},
      {"other", "KEY", "other"},
      {"HEAD", "late", "from repeated section"},
      {"MISSING", "key", std::nullopt},
  };
  // An empty optional means that no such key was found, which differs from the empty text of
  // "empty=". A section that appears twice is searched in both places, so "late" is found under
  // the second [HEAD].
  for (const auto& c : cases) EXPECT_EQ(files::findIniValue(text, c.section, c.key), c.value) << c.key;
}

TEST(IniReader, CrOnlyLineEnds) {
  const std::string text = "[Other]\rA=other\r[Response]\rA=1\rB=2";
  EXPECT_EQ(files::findIniValue(text, "Response", "A"), "1");
  EXPECT_EQ(files::findIniValue(text, "Response", "B"), "2");
  // B stands only in the section after Other, so a search must stop at the next header.
  EXPECT_EQ(files::findIniValue(text, "Other", "B"), std::nullopt);
}

// Each line with its own end: CR LF, a lone CR, LF, none; a long line
// (an answer's Base64 text) among them.
TEST(IniReader, SplitsLinesAtEachKindOfEnd) {
  const std::string longLine(100000, 'Q');
  // The first CR is followed by another CR and so ends "a" alone; the second joins the LF behind
  // it into one end of an empty line. LF and then CR are two ends, with an empty line between
  // them.
  const std::string text = "a\r\r\nb\n\rc\r\n" + longLine + "\r\n\n\r\rd";
  std::vector<std::pair<std::string, std::string>> lines;
  for (const files::IniLine& line : files::splitIniLines<char>(text)) lines.emplace_back(line.content, line.ending);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "\r"}, {"", "\r\n"}, {"b", "\n"}, {"", "\r"}, {"c", "\r\n"}, {longLine, "\r\n"},
      {"", "\n"}, {"", "\r"}, {"", "\r"}, {"d", ""}};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(files::splitIniLines<char>("").empty());
  // An end of line at the close of the text does not open another, empty line.
  EXPECT_EQ(files::splitIniLines<char>("x\n").size(), 1u);
  // UTF-16 code units follow the same rules.
  const std::u16string wide = u"k=v\r\nw\rz";
  std::vector<std::u16string> contents;
  for (const auto& line : files::splitIniLines<char16_t>(wide)) contents.emplace_back(line.content);
  EXPECT_EQ(contents, (std::vector<std::u16string>{u"k=v", u"w", u"z"}));
}

TEST(IniText, DetectsTheEncodings) {
  // Each file holds the same letter, U+0151: C5 91 in UTF-8, 01 51 in UTF-16 and F5 in
  // windows-1250. A lone F5 is not valid UTF-8, which sets the last case apart from the first.
  struct Case { const char* name; std::string bytes; files::TextEncoding encoding; } cases[] = {
      {"utf-8", "[A]\nk=\xC5\x91\n", files::TextEncoding::Utf8},
      {"utf-8 bom", "\xEF\xBB\xBF[A]\nk=\xC5\x91\n", files::TextEncoding::Utf8WithBom},
      {"utf-16le", bytes("\xFF\xFE[\0A\0]\0\n\0k\0=\0\x51\x01\n\0"), files::TextEncoding::Utf16LittleEndian},
      {"utf-16be", bytes("\xFE\xFF\0[\0A\0]\0\n\0k\0=\x01\x51\0\n"), files::TextEncoding::Utf16BigEndian},
      {"windows-1250", "[A]\nk=\xF5\n", files::TextEncoding::Windows1250},
  };
  for (const auto& c : cases) {
    const files::DecodedText decoded = files::decodeIniText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
    // The header is the first thing in each file, so a byte order mark left in the decoded text
    // would stand before "[A]" and could hide the section.
    EXPECT_EQ(files::findIniValue(decoded.utf8, "A", "k"), "\xC5\x91") << c.name;
    // Written back through the writer, the file is the same to the byte.
    EXPECT_EQ(files::editIniValues(c.bytes, "A", {{"k", "\xC5\x91"}}).bytes(), c.bytes) << c.name;
  }
}

}  // namespace
