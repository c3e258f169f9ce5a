#include "codec/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesOnOneLine) {
  struct Case { std::string in, out; } cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xC3\xA9", "w6k="},
      {"a\r\nb", "YQ0KYg=="},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::encodeBase64(c.in), c.out) << c.in;
  EXPECT_EQ(codec::encodeBase64(std::string(57, 'x')).size(), 76u);
  const std::string long_ = codec::encodeBase64(std::string(5000, 'x'));
  EXPECT_EQ(long_.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(long_.size(), 6668u);
}

TEST(Base64, DecodesLeniently) {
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

}  // namespace
