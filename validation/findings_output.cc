/*
 * Renders findings and the rule table, each as text lines or as ordered JSON. The text writers
 * stream straight to the output, while the JSON builders return values, findingsJson nesting the
 * array of messagesJson. Both listings of the rules take their severities from severityOf under
 * the given settings, so they agree.
 */
#include "validation/findings_output.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "validation/invoice_validation.h"
#include "validation/rule_table.h"

namespace validation {
namespace {

// Only a count of 1 drops the "s": "0 errors", "1 error", "2 errors".
std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

void writeFindingsText(std::ostream& out, const FileFindings& file) {
  // Whatever is not Error counts as a warning, and errors alone decide validity: two Warn findings
  // end in "valid, 0 errors, 2 warnings".
  std::size_t errors = 0, warnings = 0;
  for (const Finding& finding : file.findings) {
    (finding.severity == Severity::Error ? errors : warnings) += 1;
    out << file.file << ':' << finding.line << ": " << severityName(finding.severity) << ' ' << finding.code << ": "
        << finding.message;
    // Findings without a known element have an empty path and get no parentheses.
    if (!finding.path.empty()) out << " (" << finding.path << ')';
    out << '\n';
  }
  out << file.file << ": " << (errors == 0 ? "valid" : "not valid") << ", " << counted(errors, "error") << ", "
      << counted(warnings, "warning") << '\n';
}

nlohmann::ordered_json messagesJson(const std::vector<Finding>& findings) {
  // Made an array explicitly, so that no findings give [] rather than null.
  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  for (const Finding& finding : findings)
    messages.push_back({{"severity", severityName(finding.severity)},
                        {"code", finding.code},
                        {"path", finding.path},
                        {"line", finding.line},
                        {"message", finding.message}});
  return messages;
}

nlohmann::ordered_json findingsJson(const FileFindings& file) {
  return {{"file", file.file}, {"valid", !hasError(file.findings)}, {"messages", messagesJson(file.findings)}};
}

void writeRulesText(std::ostream& out, const ValidationSettings& settings) {
  std::size_t width = 0;
  // The widest code must be known before the first row is written, hence two passes over the
  // table.
  for (const Rule& rule : allRules()) width = std::max(width, rule.code.size());
  for (const Rule& rule : allRules()) {
    // std::setw holds for one item only and is set again for the severity; std::left stays on the
    // stream. Width 5 fits "ERROR" and pads "WARN" by one space.
    out << std::left << std::setw(static_cast<int>(width)) << rule.code << ' ' << std::setw(5) << severityName(severityOf(settings, rule.code, rule.severity))
        << ' ' << rule.summary << " [" << operationsText(rule.operations) << "; " << categoriesText(rule.categories) << "]\n";
  }
}

nlohmann::ordered_json rulesJson(const ValidationSettings& settings) {
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  // Rules the settings turn off are listed too, with severity "OFF".
  for (const Rule& rule : allRules())
    rules.push_back({{"code", rule.code},
                     {"severity", severityName(severityOf(settings, rule.code, rule.severity))},
                     {"summary", rule.summary},
                     {"operations", operationsText(rule.operations)},
                     {"categories", categoriesText(rule.categories)}});
  return rules;
}

}  // namespace validation
