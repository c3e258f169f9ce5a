#include "codec/windows1250.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1250, HungarianLettersMapBothWays) {
  const std::string utf8 = "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 \xE2\x82\xAC";  // Árvíztűrő €
  const std::string ansi = "\xC1rv\xEDzt\xFBr\xF5 \x80";
  EXPECT_EQ(codec::utf8ToWindows1250(utf8), ansi);
  EXPECT_EQ(codec::windows1250ToUtf8(ansi), utf8);
}

TEST(Windows1250, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(codec::utf8ToWindows1250(codec::windows1250ToUtf8(all)), all);
  EXPECT_EQ(codec::windows1250ToUtf8("\x81"), "\xC2\x81");  // undefined: the C1 control
}

TEST(Windows1250, EachCharacterGivesOneByte) {
  struct Case { const char* name; std::string utf8, ansi; } cases[] = {
      {"no approximation", "a\xE6\x97\xA5z", "a?z"},                // 日
      {"approximated by several characters", "\xC2\xBD|\xC5\x92|", "?|?|"},  // ½ Œ
      {"approximated by one character", "\xE2\x84\x82\xE2\x80\x90", "C-"},  // ℂ and the hyphen U+2010
      {"outside the BMP", "\xF0\x9F\x98\x80x", "?x"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::utf8ToWindows1250(c.utf8), c.ansi) << c.name;
}

}  // namespace
