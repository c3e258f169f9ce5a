#include "app/run_sequence.h"

#include <ctime>

#include "app/command_line.h"
#include "app/invoice_check.h"
#include "app/report_journal.h"
#include "app/templates_folder.h"
#include "codec/control_characters.h"
#include "files/config_file.h"
#include "files/result_file.h"
#include "files/unsaved_results.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"
#include "requests/manage_invoice.h"
#include "requests/service_interface.h"
#include "requests/token_exchange.h"
#include "state/run_refusal.h"
#include "validation/invoice_validation.h"

namespace app {
namespace {

// The submission went out and its answer did not come back: the service
// may well have taken the invoice, and sending it again could report it
// twice.
void noteUnansweredSubmission(const transport::PostOutcome& outcome, std::ostream& errors) {
  if (outcome.code == 0 || !outcome.requestSent) return;
  errors << "invoice-report: the invoice was sent, but no answer came back (" << outcome.error
         << "); the service may have taken it: check with the service before sending it again\n"
         << std::flush;
}

// What of the run has left the program so far.
struct Sent {
  bool anyRequest = false;
  bool submission = false;
};

// The poster, noting what it sends.
requests::Poster noting(requests::Poster post, Sent& sent) {
  return [post = std::move(post), &sent](transport::Endpoint endpoint, const std::string& request,
                                         std::string& holder, requests::TimeLimit timeLimit) {
    if (endpoint == transport::Endpoint::ManageInvoice) sent.submission = true;
    const transport::PostOutcome outcome = post(endpoint, request, holder, timeLimit);
    sent.anyRequest = sent.anyRequest || outcome.requestSent || endpoint == transport::Endpoint::ManageInvoice;
    return outcome;
  };
}

// The service's text, on one line that cannot act on a terminal.
std::string transactionIdText(const RunState& state) {
  return state.transactionId.empty() ? "no transaction ID"
                                     : "transaction ID " + codec::controlsAsSpaces(state.transactionId);
}

void fullRun(RunState& state, const requests::Poster& post, const RunContext& context) {
  // Before anything is sent: an invoice the service would refuse for its
  // size is refused here.
  requests::PreparedSubmission submission = requests::prepareSubmission(state, requests::kInvoicePath);
  checkInvoiceBeforeSending(state, requests::kInvoicePath, validation::dateText(platform::utcCalendarOf(std::time(nullptr))),
                            context.errors);
  // With a journal: an invoice an earlier request may have reported is
  // refused before anything is sent.
  std::optional<ReportJournal> journal = openReportJournal(state, requests::kInvoicePath, submission.hashedOperation);
  requests::TokenExchange(state, post, context.console);
  if (!state.stopReason.empty()) return;
  // From here on the service may take the invoice: a stop signal waits
  // until what it answers is recorded.
  platform::deferStopSignals();
  if (platform::stopRequested()) return;  // asked for before the submission left: it is not sent
  if (journal) recordSubmission(*journal);
  const transport::PostOutcome submitted = requests::ManageInvoice(state, post, submission);
  if (journal) recordSubmissionAnswer(*journal, state, submitted, context.errors);
  noteUnansweredSubmission(submitted, context.errors);
  if (platform::stopRequested()) return;
  requests::QueryInvoiceStatus(state, post);
  requests::awaitProcessedStatus(state, post, context.waitClock);
  if (journal) recordStatusAnswer(*journal, state, context.errors);
}

// Writes the results; where that fails once a request has left, the five
// keys go to a recovery file, and the refusal names it and the
// transaction ID in its one line.
void writeOrSave(const RunState& state, const files::ResultFile& results, const Sent& sent) {
  try {
    files::writeResults(state, results);
  } catch (const RunRefusal& refused) {
    if (!sent.anyRequest) throw;
    std::string saved;
    try {
      saved = "the answers are saved in " + files::saveUnsavedResults(state, results.path);
    } catch (const std::exception& e) {
      saved = "the answers could not be saved elsewhere either (" + std::string(e.what()) + ")";
    }
    throw RunRefusal(std::string(refused.what()) + "; " + transactionIdText(state) + "; " + saved);
  }
}

// The results so far, written before the run ends early once the
// submission has left, and the line that names what the service may have
// taken.
void recordBeforeTheEnd(const RunState& state, const files::ResultFile& results, const Sent& sent,
                        std::ostream& errors, const char* why) {
  writeOrSave(state, results, sent);
  errors << "invoice-report: " << why << " after the invoice was sent; " << transactionIdText(state)
         << "; the answers so far are in " << results.path << "\n"
         << std::flush;
}

}  // namespace

void runInvoiceReport(RunState& state, const std::vector<std::string>& arguments, const RunContext& context) {
  const Command command = commandOf(arguments);
  if (command.kind == RunKind::ShowUsage) {
    context.console << usageText() << std::flush;
    return;
  }
  if (command.kind == RunKind::ShowVersion) {
    context.console << versionText("invoice-report") << std::flush;
    return;
  }
  files::loadConfig(state);
  checkTemplatesFolder();
  requests::applyInterface(state);
  const files::ResultFile results = files::openResultFile();
  Sent sent;
  const requests::Poster post = noting(context.makePoster(state), sent);
  try {
    if (command.kind == RunKind::StatusOnly) {
      setTransactionId(state, command.transactionId);
      requests::QueryInvoiceStatus(state, post);
    } else {
      fullRun(state, post, context);
    }
  } catch (...) {
    if (!sent.submission) throw;
    recordBeforeTheEnd(state, results, sent, context.errors, "the run stopped");
    throw;
  }
  if (platform::stopRequested()) {
    if (sent.submission) recordBeforeTheEnd(state, results, sent, context.errors, "stopped by a signal");
    platform::endByStopSignal();
  }
  writeOrSave(state, results, sent);
  if (!state.stopReason.empty()) throw RunRefusal(state.stopReason);
}

}  // namespace app
