/*
 * Splits command lines with splitCommandLine and compares the full list of parts, program name
 * included, with one worked out by hand.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

// Worked out by hand from the splitting rules in platform/command_line.h.
TEST(CommandLine, SplitsAtBlanksKeepsQuotedBlanksAndHasNoEscape) {
  using Parts = std::vector<std::string>;
  // Quotes only turn splitting at blanks off and on and are dropped themselves: a"b c"d is the one
  // part ab cd, and "" is an empty part. A backslash is an ordinary character, so \"x\" gives \x\.
  struct Case { const char* line; Parts parts; } cases[] = {
      {"invoice-report.exe", {"invoice-report.exe"}},
      {"invoice-report.exe SBX123", {"invoice-report.exe", "SBX123"}},
      {"\"C:\\Program Files\\ir\\invoice-report.exe\" SBX123", {"C:\\Program Files\\ir\\invoice-report.exe", "SBX123"}},
      {"invoice-report.exe \"\"", {"invoice-report.exe", ""}},
      {"invoice-report.exe \"two words\"\tthird", {"invoice-report.exe", "two words", "third"}},
      {"invoice-report.exe a\"b c\"d", {"invoice-report.exe", "ab cd"}},
      {"invoice-report.exe \\\"x\\\" *.xml ?", {"invoice-report.exe", "\\x\\", "*.xml", "?"}},
      {"invoice-report.exe   spaced   out  ", {"invoice-report.exe", "spaced", "out"}},
      {"invoice-report.exe \"open end", {"invoice-report.exe", "open end"}},
      {"\"quoted name\"rest arg", {"quoted namerest", "arg"}},
      {"ir.exe Sz\xC3\xA1ml\xC3\xA1k", {"ir.exe", "Sz\xC3\xA1ml\xC3\xA1k"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::splitCommandLine(c.line), c.parts) << c.line;
}

}  // namespace
