// Strings as the JSON documents write them, beside nlohmann-json's dump
// with its replacing error handler, which wrote them before: the same
// bytes for escapes, controls, non-ASCII and every kind of ill-formed
// UTF-8.
#include "codec/json_string.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

std::string nlohmannDump(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(const std::string& text) {
  std::string out = "x";  // appended to what is there
  codec::appendJsonString(out, text);
  return out.substr(1);
}

TEST(JsonString, AwkwardTexts) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\path\\", "\"C:\\\\path\\\\\""},
      {"a\tb\nc\rd\be\ff", "\"a\\tb\\nc\\rd\\be\\ff\""},
      {std::string("\0\x01\x1F", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7F", "\"\x7F\""},
      {"Fikt\xC3\xADv \xE2\x82\xAC \xF0\x9F\x98\x80", "\"Fikt\xC3\xADv \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"line\xE2\x80\xA8sep\xC2\x85", "\"line\xE2\x80\xA8sep\xC2\x85\""},
      // Ill-formed: each stretch one U+FFFD, the byte that ended it read again.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC3(", "\"\xEF\xBF\xBD(\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82\"", "\"\xEF\xBF\xBD\\\"\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98\xC3\xA1", "\"\xEF\xBF\xBD\xC3\xA1\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nlohmannDump(c.text), c.json) << "the recorded form is nlohmann-json's";
    EXPECT_EQ(written(c.text), c.json);
  }
}

// Random texts from the bytes that matter (ASCII, escapes, controls, lead
// and continuation bytes of every range), against nlohmann-json's dump.
TEST(JsonString, RandomBytesAsNlohmannDumpsThem) {
  const std::string alphabet("a\"\\\n\x01\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1"
                             "\xF3\xF4\xF5\xFF",
                             28);
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    ASSERT_EQ(written(text), nlohmannDump(text)) << testing::PrintToString(text);
  }
}

}  // namespace
