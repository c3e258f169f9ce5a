#pragma once
// The journal in invoice-report's full run of interface 3.0, where
// config.ini's [SERVICE] JOURNAL names it (without the key the run is as
// the working-directory contract has it): the submission of
// templates/1.xml is checked against earlier requests, recorded before it
// leaves and again when its answer and statuses are read.
#include <optional>

#include "journal/journal.h"
#include "state/run_state.h"
#include "transport/http_poster.h"

namespace app {

struct ReportJournal {
  journal::Journal journal;
  journal::JournalItem item;
  long long request = 0;  // the submission's row, once recorded
};

// The journal with the invoice's item, or nothing when the run keeps none.
// Throws RunRefusal when an earlier request blocks the invoice (its
// outcome unknown, or taken), or when the journal cannot be opened.
std::optional<ReportJournal> openReportJournal(const RunState& state, const std::string& invoicePath,
                                               const std::string& operation);

// Records the submission as leaving; throws RunRefusal when another run
// has sent the invoice since the check.
void recordSubmission(ReportJournal& journal);

// Records what the submission came to, and the statuses the run learned.
// A failure to write is told on `errors` (the entry then stays unknown).
void recordSubmissionAnswer(ReportJournal& journal, const RunState& state, const transport::PostOutcome& outcome,
                            std::ostream& errors);
void recordStatusAnswer(ReportJournal& journal, const RunState& state, std::ostream& errors);

}  // namespace app
