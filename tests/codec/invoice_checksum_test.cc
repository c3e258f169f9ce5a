#include "codec/invoice_checksum.h"

#include <gtest/gtest.h>

namespace {

TEST(InvoiceChecksum, KnownAnswers) {
  struct Case { std::string in, out; } cases[] = {
      {"123456789", "3421780262"},  // above 2^31, no sign
      {"", "0"},
      {"YWJj", "1497598152"},
      {"c", "112844655"},            // leading hexadecimal zero, no leading decimal zero
      {"\xC3\xA9", "1684325040"},     // U+00E9 counts as "?"
      {"?", "1684325040"},
      {"\xF0\x9F\x98\x80", "2942375422"},  // two UTF-16 code units: the CRC-32 of "??" (Python's zlib)
  };
  for (const auto& c : cases) EXPECT_EQ(codec::computeInvoiceChecksum(c.in), c.out) << c.in;
}

}  // namespace
