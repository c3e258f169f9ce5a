#pragma once
// What invoice-results tells of a result file: the service's three
// answers, decoded from their Base64 form and read.
#include <string>
#include <string_view>

namespace app {

enum class FullXml { Omit, Include };

struct AnswerSummary {
  std::string text;     // the table, and the decoded answers when asked
  bool allOk = false;   // no answer is an error, aborted or unreadable, and one at least is there
};

// Summarises the text of a result file.
AnswerSummary summarizeResults(std::string_view resultFileText, FullXml fullXml);

}  // namespace app
