/*
 * Checks the UTF-8 helpers on byte strings written out or built in each test: validity, the
 * replacing of ill-formed bytes by U+FFFD, lengths and cuts counted in UTF-16 code units, and
 * conversion to and from UTF-16 in either byte order. The tests share no state.
 */
#include "codec/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, SanitizeReplacesEachMalformedSequence) {
  struct Case { std::string in, out; } cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                          // cut short at the end
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},               // cut short inside
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::sanitizeUtf8(c.in), c.out) << c.in;
}

// Whatever its length, and wherever a sequence stands in it (the ASCII
// around it is taken many bytes at a time).
TEST(Utf8, ValidityOfEveryLength) {
  for (std::size_t length = 0; length <= 80; ++length) {
    const std::string ascii(length, 'x');
    EXPECT_TRUE(codec::isValidUtf8(ascii)) << length;
    // The bound leaves room for the two-byte sequence, so lengths 0 and 1 skip the loop and length
    // - at - 2 cannot wrap around.
    for (std::size_t at = 0; at + 2 <= length; ++at) {
      const std::string before(at, 'x');
      const std::string after(length - at - 2, 'x');
      EXPECT_TRUE(codec::isValidUtf8(before + "\xC3\xA9" + after)) << length << " " << at;
      // C3 needs a continuation byte and "y" is none. The y belongs to the text after the fault,
      // so it has to survive behind the U+FFFD.
      const std::string cut = before + "\xC3y" + after;
      EXPECT_FALSE(codec::isValidUtf8(cut)) << length << " " << at;
      EXPECT_EQ(codec::sanitizeUtf8(cut), before + "\xEF\xBF\xBDy" + after) << length << " " << at;
    }
  }
}

TEST(Utf8, CountsAndCutsInUtf16CodeUnits) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z: 1+1+2+1 units
  EXPECT_EQ(codec::utf16Length(text), 5u);
  EXPECT_EQ(codec::utf16Prefix(text, 2), "a\xC3\xA9");
  EXPECT_EQ(codec::utf16Prefix(text, 3), "a\xC3\xA9");  // never half a surrogate pair
  EXPECT_EQ(codec::utf16Prefix(text, 4), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Utf8, Utf16RoundTripsInBothByteOrders) {
  const std::string text = "K\xC3\xB6r\xF0\x9F\x98\x80";
  for (auto order : {codec::Utf16Order::LittleEndian, codec::Utf16Order::BigEndian}) {
    EXPECT_EQ(codec::utf16ToUtf8(codec::utf8ToUtf16(text, order), order), text);
  }
  EXPECT_EQ(codec::utf8ToUtf16("A", codec::Utf16Order::LittleEndian), std::string("A\0", 2));
  // Read little-endian, 00 D8 is the unit D800, a high surrogate with no partner, which becomes
  // one U+FFFD.
  EXPECT_EQ(codec::utf16ToUtf8(std::string("\x00\xD8", 2), codec::Utf16Order::LittleEndian), "\xEF\xBF\xBD");
}

}  // namespace
