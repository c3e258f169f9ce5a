#pragma once
// What a recorded run came to, as invoice-results' exit code tells it to a
// scheduler: read from the answers in the result file, whatever way the
// file is read.
#include <string>
#include <vector>

namespace app {

// How one answer reads: none recorded, not a service answer (not XML, no
// funcCode), funcCode OK, or a service error (any other funcCode).
enum class AnswerReading { Missing, Unreadable, Ok, Error };

struct RecordedAnswer {
  AnswerReading reading = AnswerReading::Missing;
  std::vector<std::string> invoiceStatuses;  // each processing result's invoiceStatus, in order
};

struct RecordedRun {
  RecordedAnswer tokenExchange;
  RecordedAnswer submission;
  RecordedAnswer status;
  std::string transactionId;
};

// invoice-results' exit codes. 3 (the file cannot be read) comes before
// any answer is read.
enum class Outcome : int { Done = 0, Failed = 1, Unknown = 2, Unreadable = 3, Processing = 4 };

// The first that applies: Unknown for a full run whose submission got no
// answer (a status-only run always has its transaction ID; the error that
// a status query of an empty transaction ID draws is only its
// consequence); Failed when an answer holds a service error or an invoice
// is ABORTED; Unknown when there is no transaction ID, or no status of its
// invoices (no status answer, or one that names none, or a status the
// service does not document); Processing while an invoice is RECEIVED or
// PROCESSING; Done when every invoice is DONE.
Outcome outcomeOf(const RecordedRun& run);

}  // namespace app
