/*
 * Checks how byte counts are put into words, alone and beside a limit, against tables of sizes and
 * the exact text expected for each.
 */
#include "requests/size_text.h"

#include <gtest/gtest.h>

namespace {

// Two significant figures, in the unit that reads best; a size and the
// limit it broke never read the same.
TEST(SizeText, TwoSignificantFiguresAndNeverTheSameAsTheLimit) {
  // 126976 bytes are 124 KB and read "120 KB"; 10444800 are 9.96 MB and round up to "10 MB".
  struct Case { std::size_t bytes; const char* text; } sizes[] = {
      {0, "0 bytes"},          {1, "1 byte"},        {1023, "1023 bytes"},  {1024, "1.0 KB"},
      {12345, "12 KB"},        {126976, "120 KB"},   {1048576, "1.0 MB"},   {7864320, "7.5 MB"},
      {10444800, "10 MB"},     {15728640, "15 MB"},  {16777216, "16 MB"},   {11010048, "11 MB"},
  };
  for (const auto& c : sizes) EXPECT_EQ(requests::sizeText(c.bytes), c.text) << c.bytes;

  // Where rounding would make both read "10 MB", as with 10.25 MB against 10 MB, both are given in
  // bytes.
  struct Pair { std::size_t size, limit; const char* sizeText; const char* limitText; } pairs[] = {
      {10485761, 10485760, "10485761 bytes", "10485760 bytes"},
      {10747904, 10485760, "10747904 bytes", "10485760 bytes"},  // 10.25 MB
      {11534336, 10485760, "11 MB", "10 MB"},
      {16777216, 15728640, "16 MB", "15 MB"},
      {15728641, 15728640, "15728641 bytes", "15728640 bytes"},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(requests::sizeAndLimitText(p.size, p.limit), std::make_pair(std::string(p.sizeText), std::string(p.limitText)))
        << p.size;
  }
}

}  // namespace
