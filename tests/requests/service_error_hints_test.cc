// Every error code that the troubleshooting page lists has its hint, and
// each hint names the config.ini keys (or the option) that page names.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "requests/service_error_hints.h"

namespace {

// The codes in the first column of the page's tables, but the invoice
// statuses (which are no errors of a request).
std::vector<std::string> troubleshootingCodes() {
  std::ifstream page(std::string(SOURCE_DIR) + "/docs/troubleshooting.md");
  std::stringstream text;
  text << page.rdbuf();
  std::vector<std::string> codes;
  const std::regex row("\n\\| ([^|]*)\\|");
  const std::regex code("`([A-Z][A-Z0-9_]+)`");
  const std::string all = text.str();
  for (auto r = std::sregex_iterator(all.begin(), all.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string cell = (*r)[1];
    if (cell.find("status") != std::string::npos) continue;
    for (auto c = std::sregex_iterator(cell.begin(), cell.end(), code); c != std::sregex_iterator(); ++c) {
      codes.push_back((*c)[1]);
    }
  }
  return codes;
}

TEST(ServiceErrorHints, EveryListedCodeHasOne) {
  const std::vector<std::string> codes = troubleshootingCodes();
  ASSERT_GE(codes.size(), 15u) << "the page's table was not read";
  for (const std::string& code : codes) EXPECT_FALSE(requests::serviceErrorHint(code).empty()) << code;
}

TEST(ServiceErrorHints, NameWhatMendsThem) {
  struct Case {
    const char* code;
    std::vector<const char*> named;  // empty: no hint
  };
  const Case cases[] = {
      {"INVALID_SECURITY_USER", {"LOGIN", "PASSWORD", "TAXNUMBER", "URL"}},
      {"INVALID_REQUEST_SIGNATURE", {"XML_WriteKey"}},
      {"INVALID_EXCHANGE_TOKEN", {"XML_ChangeKey"}},
      {"INVALID_PREDECESSOR_TAX_NUMBER", {"PREDECESSOR_TAXNUMBER"}},
      {"SCHEMA_VIOLATION", {"LOGIN", "TAXNUMBER", "SWID"}},
      {"INVALID_REQUEST", {"LOGIN", "TAXNUMBER", "SWID"}},
      {"INVALID_HEADER_VERSION", {"INTERFACE"}},
      {"INVALID_TIMESTAMP", {"clock"}},
      {"BAD_QUERY_PARAM_SUPPLIER_EXPECTED", {"--supplier"}},
      {"BAD_QUERY_PARAM_RANGE_EXCEEDED", {"35 days"}},
      {"BAD_QUERY_PARAM_DATE_FROM_AFTER_DATE_TO", {"--help"}},
      {"OPERATION_FAILED", {}},
      {"INVALID_SECURITY_USERS", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::string hint(requests::serviceErrorHint(c.code));
    EXPECT_EQ(hint.empty(), c.named.empty()) << c.code << ": " << hint;
    for (const char* name : c.named) EXPECT_NE(hint.find(name), std::string::npos) << c.code << ": " << hint;
  }
}

}  // namespace
