// The forms in which a tax number is given, and the eight digits sent.
#include <gtest/gtest.h>

#include "service/tax_number.h"

namespace {

TEST(TaxNumber, TheAcceptedForms) {
  struct Case {
    const char* text;
    const char* sent;  // null: refused
  };
  const Case cases[] = {
      {"12345678", "12345678"},     {"12345678-2-41", "12345678"}, {"12345678241", "12345678"},
      {"1234567", nullptr},         {"123456789", nullptr},        {"1234567824", nullptr},
      {"12345678-241", nullptr},    {"12345678-2-4", nullptr},     {"1234567a", nullptr},
      {"HU12345678", nullptr},      {" 12345678", nullptr},        {"", nullptr},
      {"12345678-x-41", nullptr},   {"12345678-2x41", nullptr},    {"12345678-2-4x", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> sent = service::taxpayerIdOf(c.text);
    EXPECT_EQ(sent.value_or("refused"), c.sent != nullptr ? c.sent : "refused") << c.text;
  }
}

}  // namespace
