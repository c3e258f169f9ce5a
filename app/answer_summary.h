#pragma once
// What invoice-results tells of a result file: the service's three
// answers, decoded from their Base64 form and read.
#include <string>
#include <string_view>

#include "app/recorded_outcome.h"

namespace app {

enum class FullXml { Omit, Include };

struct AnswerSummary {
  std::string text;  // the table, and the decoded answers when asked
  RecordedRun run;   // how each answer reads, for the outcome
};

// Summarises a result file, given its bytes (which it decodes over).
AnswerSummary summarizeResults(std::string resultFile, FullXml fullXml);

}  // namespace app
