/*
 * Pins down base64 encoding, lenient decoding, the strict check of canonical form and decoding in
 * pieces. The lenient and strict tests share kinds of input, such as missing padding and stray
 * bytes, which the decoder passes over and the check rejects. The whole-text decoder then serves
 * as the reference for the incremental one, which is written to any number of times and finished
 * once.
 */
#include "codec/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

TEST(Base64, EncodesOnOneLine) {
  struct Case { std::string in, out; } cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xC3\xA9", "w6k="},
      {"a\r\nb", "YQ0KYg=="},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::encodeBase64(c.in), c.out) << c.in;
  // 57 bytes are 19 groups of three, so 76 characters, a full MIME line. The 5000 bytes below need
  // 1667 groups, the last one padded, hence 6668 characters and still no line break.
  EXPECT_EQ(codec::encodeBase64(std::string(57, 'x')).size(), 76u);
  const std::string long_ = codec::encodeBase64(std::string(5000, 'x'));
  EXPECT_EQ(long_.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(long_.size(), 6668u);
}

TEST(Base64, DecodesLeniently) {
  // Padding and characters outside the alphabet are skipped without resetting the bits gathered so
  // far. In the last case ZA and YQ therefore form one group, ZAYQ, which gives 64 06 10: the "d"
  // and two more bytes. A lone Y carries six bits, too few for a byte, and yields nothing.
  struct Case { std::string in, out; } cases[] = {
      {"", ""},
      {"YWJj", "abc"},
      {"YWJj\r\nYWJj", "abcabc"},
      {"YWI", "ab"},
      {"YQ", "a"},
      {"Y", ""},
      {"YW=Jj", "abc"},
      {" Y W J j", "abc"},
      {"====", ""},
      {"-_", ""},
      {"YWJjZA==YQ==", "abcd\x06\x10"},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::decodeBase64(c.in), c.out) << c.in;
}

// RFC 4648's vectors are canonical; anything a lenient decoder would pass
// over (stray bytes, misplaced or missing padding, bits padding leaves
// set) is not.
TEST(Base64, CanonicalFormOnly) {
  // Zg== passes because g is 100000 and its four unused low bits are zero; h is 100001, so Zh==
  // leaves one set and fails.
  struct Case { std::string_view text; bool canonical; } cases[] = {
      {"", true},        {"Zg==", true},     {"Zm8=", true},   {"Zm9v", true},  {"Zm9vYmFy", true},
      {"Zg=", false},    {"Zg", false},      {"Z===", false},  {"Zh==", false}, {"Zm9=", false},
      {" Zm9v", false},  {"Zm9v\n", false}, {"Zm9v!", false}, {"Zg==Zg==", false}, {"Zm-_", false},
      {"Zm9\0", false}, {"====", false},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::isCanonicalBase64(c.text), c.canonical) << c.text;
}

// Cut in three pieces anywhere, a text decodes to the bytes it decodes to
// whole.
TEST(Base64, DecodesInPiecesAsWhole) {
  std::string wrapped = codec::encodeBase64(std::string("\x00\xFF\x10 any bytes \xC3\xA9", 17));
  wrapped.insert(8, "\r\n");
  // c_str() keeps every element a const char*, which the braced list needs to have a single type.
  for (const std::string text : {"YWJjZA==YQ==", " Y W J j", "YWI", "YQ", "Y", "-_=", wrapped.c_str()}) {
    const std::string whole = codec::decodeBase64(text);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      for (std::size_t j = i; j <= text.size(); ++j) {
        codec::Base64Decoder decoder;
        decoder.write(std::string_view(text).substr(0, i));
        decoder.write(std::string_view(text).substr(i, j - i));
        decoder.write(std::string_view(text).substr(j));
        EXPECT_EQ(std::move(decoder).finish().view(), whole) << text << " cut at " << i << " and " << j;
      }
    }
  }
  EXPECT_EQ(codec::Base64Decoder().finish().view(), "");
  // A long text in many pieces, its buffer grown many times over.
  const std::string bytes(300000, '\xA5');
  const std::string text = codec::encodeBase64(bytes);
  codec::Base64Decoder decoder;
  // 999 is three more than a multiple of four, so most pieces end inside a group and the decoder
  // must carry bits over. substr shortens the last piece to the 400 characters left.
  for (std::size_t at = 0; at < text.size(); at += 999) decoder.write(std::string_view(text).substr(at, 999));
  EXPECT_EQ(std::move(decoder).finish().view(), bytes);
}

}  // namespace
