/*
 * Reduces the readings of a run's three answers to one Outcome through a series of tests, of which
 * the first that matches decides. Their order therefore carries meaning, and moving one changes
 * exit codes.
 */
#include "app/recorded_outcome.h"

#include <algorithm>

namespace app {
namespace {

bool answered(const RecordedAnswer& answer) {
  return answer.reading == AnswerReading::Ok || answer.reading == AnswerReading::Error;
}

bool anyStatus(const RecordedRun& run, std::initializer_list<const char*> statuses) {
  const std::vector<std::string>& found = run.status.invoiceStatuses;
  return std::any_of(found.begin(), found.end(), [&](const std::string& status) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  });
}

}  // namespace

Outcome outcomeOf(const RecordedRun& run) {
  // Any trace of the two earlier steps marks a full run. With both Missing and an ID present, it
  // counts as status-only and skips the submission test.
  const bool fullRun = run.tokenExchange.reading != AnswerReading::Missing ||
                       run.submission.reading != AnswerReading::Missing || run.transactionId.empty();
  if (fullRun && !answered(run.submission)) return Outcome::Unknown;
  for (const RecordedAnswer* answer : {&run.tokenExchange, &run.submission, &run.status}) {
    if (answer->reading == AnswerReading::Error) return Outcome::Failed;
  }
  if (anyStatus(run, {"ABORTED"})) return Outcome::Failed;
  if (run.transactionId.empty() || run.status.reading != AnswerReading::Ok || run.status.invoiceStatuses.empty()) {
    return Outcome::Unknown;
  }
  if (anyStatus(run, {"RECEIVED", "PROCESSING"})) return Outcome::Processing;
  const std::vector<std::string>& statuses = run.status.invoiceStatuses;
  // all_of is true for an empty list, but that case returned Unknown above. {"DONE", "OTHER"} ends
  // as Unknown here.
  const bool allDone = std::all_of(statuses.begin(), statuses.end(), [](const std::string& s) { return s == "DONE"; });
  return allDone ? Outcome::Done : Outcome::Unknown;
}

}  // namespace app
