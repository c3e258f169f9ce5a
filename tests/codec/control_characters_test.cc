#include "codec/control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlCharacters, EscapedOrKeptAsLineBreaks) {
  const std::string text = "a\tb\r\nc\rd\ne\x1B[2J\x7F\xC2\x85\xC2\x9B\xE2\x80\xA8\xE2\x80\xA9\xC3\xA9\xE2\x82\xAC\xC2";
  EXPECT_EQ(codec::escapeControls(text),
            "a\\x09b\\x0D\\x0Ac\\x0Dd\\x0Ae\\x1B[2J\\x7F\\u0085\\u009B\\u2028\\u2029\xC3\xA9\xE2\x82\xAC\xC2");
  EXPECT_EQ(codec::escapeControls(text, codec::LineBreaks::Keep),
            "a\tb\nc\\x0Dd\ne\\x1B[2J\\x7F\\u0085\\u009B\\u2028\\u2029\xC3\xA9\xE2\x82\xAC\xC2");
  EXPECT_EQ(codec::controlsAsSpaces(text), "a b  c d e [2J     \xC3\xA9\xE2\x82\xAC\xC2");
  EXPECT_EQ(codec::escapeControls(std::string("\0x", 2)), "\\x00x");
}

// Cut right after an ASCII character other than CR, a text escapes piece
// by piece as it does whole.
TEST(ControlCharacters, EscapedInPiecesAsWhole) {
  const std::string text = "x\r\ny\xC2\x9Bz\xE2\x80\xA8w\rv\t\xC3\xA9u\r\r\nt\xE2\x80s";
  for (const codec::LineBreaks breaks : {codec::LineBreaks::Escape, codec::LineBreaks::Keep}) {
    const std::string whole = codec::escapeControls(text, breaks);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      const auto c = static_cast<unsigned char>(text[cut - 1]);
      if (c >= 0x80 || c == '\r') continue;
      std::string pieces;
      codec::appendEscapingControls(pieces, std::string_view(text).substr(0, cut), breaks);
      codec::appendEscapingControls(pieces, std::string_view(text).substr(cut), breaks);
      EXPECT_EQ(pieces, whole) << "cut at " << cut;
    }
  }
}

// What a terminal is shown: controls, line separators and bidirectional
// controls escaped (U+202A-U+202E, U+2066-U+2069, but not their
// neighbours U+202F and U+2065), and each byte that is no
// part of valid UTF-8 as itself in hex, never as U+FFFD.
TEST(ControlCharacters, TerminalText) {
  const struct {
    const char* text;
    const char* shown;
  } kCases[] = {
      {"bad password\rOK: all fine", "bad password\\x0DOK: all fine"},
      {"a\xC2\x85" "b\xC2\x9B" "31m\xE2\x80\xA8" "c\xE2\x80\xA9", "a\\u0085b\\u009B31m\\u2028c\\u2029"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      {"\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      {"sz\xE1mla.xml", "sz\\xE1mla.xml"},
      {"sz\xC3\xA1mla.xml", "sz\xC3\xA1mla.xml"},
      {"cut \xE2\x80", "cut \\xE2\\x80"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate's form
  };
  for (const auto& c : kCases) EXPECT_EQ(codec::terminalText(c.text), c.shown) << c.text;
  EXPECT_EQ(codec::controlsAsSpaces("x\xE2\x80\xAEy\xE2\x81\xA9z"), "x y z");
  EXPECT_TRUE(codec::hasControlCharacter("\xE2\x81\xA6"));
}

}  // namespace
