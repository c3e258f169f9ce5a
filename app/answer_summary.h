#pragma once
// What invoice-results tells of a result file: the service's three
// answers, decoded from their Base64 form and read.
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/recorded_outcome.h"

namespace app {

enum class FullXml { Omit, Include };

struct AnswerSummary {
  std::string text;  // the table, and the decoded answers when asked
  RecordedRun run;   // how each answer reads, for the outcome
};

// Shows a result file, given its bytes (which it decodes over), on `out`:
// the table, then, when asked, each answer's whole XML and the original
// requests, written a block at a time. Returns how the answers read.
RecordedRun showResults(std::string resultFile, FullXml fullXml, std::ostream& out);

// The same, as one text.
AnswerSummary summarizeResults(std::string resultFile, FullXml fullXml);

}  // namespace app
