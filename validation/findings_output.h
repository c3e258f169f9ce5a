#pragma once
// The two forms of what validation found, for a person (text lines) and for
// a program (JSON), and the rule table as --rules lists it.
#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

#include "validation/finding.h"
#include "validation/validation_settings.h"

namespace validation {

struct FileFindings {
  std::string file;
  std::vector<Finding> findings;
};

// One line per finding, "FILE:LINE: ERROR CODE: message (path)", then the
// file's summary line.
void writeFindingsText(std::ostream& out, const FileFindings& file);

// {"file": ..., "valid": ..., "messages": [{"severity", "code", "path", "line", "message"}]}
nlohmann::ordered_json findingsJson(const FileFindings& file);
// The "messages" array alone.
nlohmann::ordered_json messagesJson(const std::vector<Finding>& findings);

// Every rule: code, severity under the settings, where it applies, summary.
void writeRulesText(std::ostream& out, const ValidationSettings& settings);
nlohmann::ordered_json rulesJson(const ValidationSettings& settings);

}  // namespace validation
