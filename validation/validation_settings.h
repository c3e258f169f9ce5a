#pragma once
// What can change without a rebuild: each rule's severity and the VAT
// rates the service allows, with their dates. The shipped defaults are the
// service's current ones; validation.ini overrides them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/finding.h"

namespace validation {

// A VAT rate and the delivery dates it may be used for (YYYY-MM-DD, both
// ends included; empty for no bound). MODIFY and STORNO may use any rate
// of the list, whatever its dates.
struct DatedRate {
  double rate;
  std::string from;
  std::string to;
};

struct ValidationSettings {
  std::map<std::string, Severity, std::less<>> severities;  // overrides, by code
  std::vector<DatedRate> vatPercentages;  // normal and aggregate invoices
  std::vector<DatedRate> vatContents;     // simplified invoices
  std::vector<DatedRate> mismatchRates;   // vatAmountMismatch/vatRate
};

// The service's current rates, no override.
ValidationSettings defaultSettings();

// The settings with validation.ini's text applied: [SEVERITY] lines
// CODE=ERROR|WARN|OFF; [VAT_PERCENTAGE], [VAT_CONTENT] and
// [VAT_AMOUNT_MISMATCH_RATE] lines RATE=FROM..TO (either end may be left
// out), each section present replacing its shipped list. Throws RunRefusal,
// in one line naming `name` and the line, for an unknown code or section,
// a severity or rate that is not one, or a malformed date.
ValidationSettings settingsFrom(std::string_view iniText, const std::string& name);

// validation.ini beside `configPath` (the working directory's when it
// names no folder); the defaults where there is none.
ValidationSettings loadSettings(const std::string& configPath);

// The rule's severity under the settings.
Severity severityOf(const ValidationSettings& settings, std::string_view code, Severity shipped);

// Whether the rate is one of the list for that delivery date (any date for
// a modification).
bool rateAllowed(const std::vector<DatedRate>& rates, double rate, std::string_view deliveryDate, bool anyDate);

}  // namespace validation
