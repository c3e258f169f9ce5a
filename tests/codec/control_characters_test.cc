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

}  // namespace
