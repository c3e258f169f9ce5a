/*
 * Builds the validation settings, meaning severity overrides by rule code and three lists of dated
 * VAT rates, and answers lookups on them. Loading starts from the shipped defaults and lays the
 * ini text over them line by line, with the current section deciding how each line is read. A line
 * that doesn't fit throws RunRefusal, so no half-applied settings are returned. The lookups take
 * finished settings and rely on the dates having been checked during parsing.
 */
#include "validation/validation_settings.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "files/ini_lines.h"
#include "platform/local_file.h"
#include "state/run_refusal.h"
#include "validation/invoice_view.h"
#include "validation/rule_table.h"

namespace validation {
namespace {

// The last day before 2013, when the 20 % and 25 % rates (and their
// simplified VAT contents) ended for new invoices.
constexpr const char* kBefore2013 = "2012-12-31";
// 0 % has been allowed since 2024.
constexpr const char* kFrom2024 = "2024-01-01";

// Decimal rates have no exact binary form, so == could miss a rate reached by arithmetic. The
// tolerance is far below the smallest gap between shipped rates.
bool sameRate(double a, double b) { return std::fabs(a - b) < 1e-9; }

// Changes ASCII letters only, whatever the locale; digits, dots and dashes in rates and dates pass
// through.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::optional<double> rateOf(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "0.27%" stops at the percent sign and is refused, as is
  // 27, which is above 1.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value < 0 || value > 1) return std::nullopt;
  return value;
}

}  // namespace

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "ERROR";
    case Severity::Warn: return "WARN";
    case Severity::Off: return "OFF";
  }
  return "OFF";
}

ValidationSettings defaultSettings() {
  ValidationSettings settings;
  settings.vatPercentages = {{0.05, "", ""},          {0.07, "", ""},          {0.12, "", ""}, {0.18, "", ""},
                             {0.2, "", kBefore2013}, {0.25, "", kBefore2013}, {0.27, "", ""}, {0, kFrom2024, ""}};
  settings.vatContents = {{0.0476, "", ""}, {0.1525, "", ""}, {0.1667, "", kBefore2013}, {0.2, "", kBefore2013},
                          {0.2126, "", ""}, {0, kFrom2024, ""}};
  settings.mismatchRates = {{0.27, "", ""},   {0.18, "", ""},   {0.05, "", ""},
                            {0.2126, "", ""}, {0.1525, "", ""}, {0.0476, "", ""}, {0, kFrom2024, ""}};
  return settings;
}

ValidationSettings settingsFrom(std::string_view iniText, const std::string& name) {
  ValidationSettings settings = defaultSettings();
  std::string section;
  // Points at the list in settings that the current section fills, and is null under SEVERITY.
  std::vector<DatedRate>* rates = nullptr;
  int lineNumber = 0;
  for (const auto& line : files::splitIniLines(iniText)) {
    // Counted before blanks and comments are skipped, so messages give the position in the text.
    ++lineNumber;
    const std::string_view content = files::trimIniBlanks(line.content);
    if (content.empty() || content.front() == ';' || content.front() == '#') continue;
    const std::string where = name + " line " + std::to_string(lineNumber) + ": ";
    if (content.front() == '[' && content.back() == ']') {
      section = upper(files::trimIniBlanks(content.substr(1, content.size() - 2)));
      rates = section == "VAT_PERCENTAGE"             ? &settings.vatPercentages
              : section == "VAT_CONTENT"              ? &settings.vatContents
              : section == "VAT_AMOUNT_MISMATCH_RATE" ? &settings.mismatchRates
                                                      : nullptr;
      // Clearing happens at the heading: a section without lines leaves an empty list, which
      // allows no rate, and a repeated heading drops the lines read before it.
      if (rates != nullptr) rates->clear();
      else if (section != "SEVERITY")
        throw RunRefusal(where + "unknown section [" + section +
                         "] (known: SEVERITY, VAT_PERCENTAGE, VAT_CONTENT, VAT_AMOUNT_MISMATCH_RATE)");
      continue;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || section.empty())
      throw RunRefusal(where + "expected KEY=VALUE under a section, found \"" + std::string(content) + "\"");
    // severityOf looks codes up with exact case, so overrides are stored in upper case however the
    // ini spells them.
    const std::string key = upper(files::trimIniBlanks(content.substr(0, equals)));
    const std::string value = upper(files::trimIniBlanks(content.substr(equals + 1)));
    if (section == "SEVERITY") {
      if (findRule(key) == nullptr)
        throw RunRefusal(where + "unknown validation code " + key + " (invoice-service validate --rules lists them)");
      if (value != "ERROR" && value != "WARN" && value != "OFF")
        throw RunRefusal(where + key + "=" + value + ": the severity must be ERROR, WARN or OFF");
      // A code given twice keeps its last severity.
      settings.severities[key] = value == "ERROR" ? Severity::Error : value == "WARN" ? Severity::Warn : Severity::Off;
      continue;
    }
    const auto rate = rateOf(key);
    if (!rate) throw RunRefusal(where + key + " is no rate (a decimal from 0 to 1, such as 0.27)");
    // "0.2=..2012-12-31" gives an empty from and 2012-12-31 as to; "0.27=" has no dots and leaves
    // both ends open.
    const std::size_t dots = value.find("..");
    if (!value.empty() && dots == std::string::npos)
      throw RunRefusal(where + "\"" + value + "\" is no date range (FROM..TO, each YYYY-MM-DD or left out)");
    const std::string from = dots == std::string::npos ? "" : value.substr(0, dots);
    const std::string to = dots == std::string::npos ? "" : value.substr(dots + 2);
    // rateAllowed dereferences daysOf on these bounds unchecked, so a malformed date must be
    // stopped here.
    for (const std::string& date : {from, to})
      if (!date.empty() && !daysOf(date))
        throw RunRefusal(where + "\"" + value + "\" is no date range (FROM..TO, each YYYY-MM-DD or left out)");
    // rates can't be null here: unknown or absent sections have thrown, and SEVERITY lines have
    // moved on.
    rates->push_back({*rate, from, to});
  }
  return settings;
}

ValidationSettings loadSettings(const std::string& configPath) {
  const std::filesystem::path beside = std::filesystem::path(configPath).parent_path() / "validation.ini";
  const std::string path = beside.string();
  const auto text = platform::readLocalFile(path);
  return text ? settingsFrom(*text, path) : defaultSettings();
}

Severity severityOf(const ValidationSettings& settings, std::string_view code, Severity shipped) {
  const auto found = settings.severities.find(code);
  return found == settings.severities.end() ? shipped : found->second;
}

bool rateAllowed(const std::vector<DatedRate>& rates, double rate, std::string_view deliveryDate, bool anyDate) {
  const auto day = daysOf(deliveryDate);
  for (const DatedRate& allowed : rates) {
    // A rate may be listed several times with different ranges, so a failed entry moves on to the
    // next instead of refusing.
    if (!sameRate(allowed.rate, rate)) continue;
    // Without a readable delivery date the bounds can't be compared, and the rate alone decides.
    if (anyDate || !day) return true;
    if (!allowed.from.empty() && *day < *daysOf(allowed.from)) continue;
    // With the defaults, 0.2 delivered on 2012-12-31 passes, while 2013-01-01 is past the bound
    // and ends in false.
    if (!allowed.to.empty() && *day > *daysOf(allowed.to)) continue;
    return true;
  }
  return false;
}

}  // namespace validation
