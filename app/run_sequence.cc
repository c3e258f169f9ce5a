#include "app/run_sequence.h"

#include <thread>

#include "app/command_line.h"
#include "files/config_file.h"
#include "files/result_file.h"
#include "requests/manage_invoice.h"
#include "requests/service_interface.h"
#include "requests/token_exchange.h"
#include "state/run_refusal.h"

namespace app {
namespace {

void realSleep(std::chrono::seconds pause) { std::this_thread::sleep_for(pause); }

// The submission went out and its answer did not come back: the service
// may well have taken the invoice, and sending it again could report it
// twice.
void noteUnansweredSubmission(const transport::PostOutcome& outcome, std::ostream& errors) {
  if (outcome.code == 0 || !outcome.requestSent) return;
  errors << "invoice-report: the invoice was sent, but no answer came back (" << outcome.error
         << "); the service may have taken it: check with the service before sending it again\n"
         << std::flush;
}

void fullRun(RunState& state, const requests::Poster& post, const RunContext& context) {
  // Before anything is sent: an invoice the service would refuse for its
  // size is refused here.
  requests::PreparedSubmission submission = requests::prepareSubmission(state, requests::kInvoicePath);
  requests::TokenExchange(state, post, context.console);
  if (!state.stopReason.empty()) return;
  noteUnansweredSubmission(requests::ManageInvoice(state, post, submission), context.errors);
  requests::QueryInvoiceStatus(state, post);
  requests::awaitProcessedStatus(state, post, context.sleep ? context.sleep : requests::Sleep(realSleep));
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
  requests::applyInterface(state);
  const files::ResultFile results = files::openResultFile();
  const requests::Poster post = context.makePoster(state);
  if (command.kind == RunKind::StatusOnly) {
    setTransactionId(state, command.transactionId);
    requests::QueryInvoiceStatus(state, post);
  } else {
    fullRun(state, post, context);
  }
  files::writeResults(state, results);
  if (!state.stopReason.empty()) throw RunRefusal(state.stopReason);
}

}  // namespace app
