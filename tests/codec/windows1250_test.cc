#include "codec/windows1250.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// UTF-8 of one character of the Basic Multilingual Plane, written out here
// rather than by the code under test.
std::string utf8Of(unsigned c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The whole table against a reference recorded from Python's cp1250 codec
// and glibc's converter (tests/codec/windows1250_reference.txt says how):
// every byte's character, and every character's byte, best fits and "?"
// included, so that a swapped or changed entry shows.
TEST(Windows1250, WholeTableMatchesTheRecordedReference) {
  std::ifstream source(SOURCE_DIR "/tests/codec/windows1250_reference.txt");
  ASSERT_TRUE(source) << "the reference is missing";
  std::map<unsigned, std::string> decoded;   // byte -> character, or "undefined"
  std::map<unsigned, unsigned> encoded;      // character -> byte
  for (std::string line; std::getline(source, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, from, to;
    fields >> kind >> from >> to;
    if (kind == "decode") decoded[std::stoul(from, nullptr, 16)] = to;
    if (kind == "encode") encoded[std::stoul(from, nullptr, 16)] = std::stoul(to, nullptr, 16);
  }
  ASSERT_EQ(decoded.size(), 128u);
  for (const auto& [byte, character] : decoded) {
    // Undefined bytes come back as the C1 control of the same value.
    const unsigned expected = character == "undefined" ? byte : std::stoul(character, nullptr, 16);
    EXPECT_EQ(codec::windows1250ToUtf8(std::string(1, static_cast<char>(byte))), utf8Of(expected)) << std::hex << byte;
  }
  int wrong = 0;
  for (unsigned c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto listed = encoded.find(c);
    // The C1 control an undefined byte reads as goes back to that byte.
    const bool undefinedByte = decoded.contains(c) && decoded[c] == "undefined";
    const unsigned byte = undefinedByte ? c : listed != encoded.end() ? listed->second : '?';
    const std::string expected(1, static_cast<char>(byte));
    if (codec::utf8ToWindows1250(utf8Of(c)) != expected && ++wrong <= 20) {
      ADD_FAILURE() << "U+" << std::hex << c << " gives " << std::hex
                    << static_cast<unsigned>(static_cast<unsigned char>(codec::utf8ToWindows1250(utf8Of(c))[0]));
    }
  }
  EXPECT_EQ(wrong, 0);
}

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
