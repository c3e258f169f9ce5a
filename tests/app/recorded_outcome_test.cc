/*
 * Goes through the rules by which app::outcomeOf turns the three recorded answers and the
 * transaction ID into one outcome. Each row is a run, and the rows where several rules could apply
 * settle which one comes first.
 */
#include "app/recorded_outcome.h"

#include <gtest/gtest.h>

namespace {

using app::AnswerReading;
using app::Outcome;
using app::RecordedAnswer;

// Missing and Unreadable are kept apart here, though a submission with either one gives Unknown.
const RecordedAnswer kNone{AnswerReading::Missing, {}};
const RecordedAnswer kGarbled{AnswerReading::Unreadable, {}};
const RecordedAnswer kOk{AnswerReading::Ok, {}};
const RecordedAnswer kError{AnswerReading::Error, {}};
// An answer read as OK, with the statuses of its invoices in the order given.
RecordedAnswer statuses(std::vector<std::string> found) { return {AnswerReading::Ok, std::move(found)}; }

// invoice-results' exit codes as its users rely on them: 0 every invoice
// DONE, 1 a service error or an ABORTED invoice, 2 the outcome unknown, 4
// still being processed; where several apply, a full run's submission
// without an answer first, then 1, then no transaction ID, then 4.
TEST(RecordedOutcome, FirstRuleThatAppliesWins) {
  // Three rows are easy to misjudge. An OK status answer without invoices is Unknown, not Done. A
  // status outside the known ones makes the run Unknown even beside DONE. A garbled token answer
  // does not matter once the submission and the status are good.
  struct Case {
    const char* name;
    RecordedAnswer token, submission, status;
    const char* transactionId;
    Outcome outcome;
  } cases[] = {
      {"all done", kOk, kOk, statuses({"DONE", "DONE"}), "T1", Outcome::Done},
      {"status-only run, done", kNone, kNone, statuses({"DONE"}), "T1", Outcome::Done},
      {"one aborted", kOk, kOk, statuses({"DONE", "ABORTED"}), "T1", Outcome::Failed},
      {"submission refused", kOk, kError, kError, "", Outcome::Failed},
      {"token exchange refused", kError, kError, kError, "", Outcome::Failed},
      {"status query refused", kNone, kNone, kError, "T1", Outcome::Failed},
      {"submission without an answer", kOk, kNone, kError, "", Outcome::Unknown},
      {"submission answer garbled", kOk, kGarbled, kError, "", Outcome::Unknown},
      {"nothing answered at all", kNone, kNone, kError, "", Outcome::Unknown},
      {"wrong exchange key: nothing sent", kOk, kNone, kNone, "", Outcome::Unknown},
      {"accepted, no transaction ID", kOk, kOk, statuses({"DONE"}), "", Outcome::Unknown},
      {"status query unanswered", kOk, kOk, kNone, "T1", Outcome::Unknown},
      {"status names no invoice", kOk, kOk, kOk, "T1", Outcome::Unknown},
      {"received", kOk, kOk, statuses({"RECEIVED"}), "T1", Outcome::Processing},
      {"processing beside done", kOk, kOk, statuses({"DONE", "PROCESSING"}), "T1", Outcome::Processing},
      {"aborted beats processing", kOk, kOk, statuses({"PROCESSING", "ABORTED"}), "T1", Outcome::Failed},
      {"an undocumented status", kOk, kOk, statuses({"DONE", "SAVED"}), "T1", Outcome::Unknown},
      {"token answer garbled, rest done", kGarbled, kOk, statuses({"DONE"}), "T1", Outcome::Done},
  };
  for (const auto& c : cases) {
    // The braces fill the run in order: token, submission, status, transaction ID.
    EXPECT_EQ(app::outcomeOf({c.token, c.submission, c.status, c.transactionId}), c.outcome) << c.name;
  }
}

}  // namespace
