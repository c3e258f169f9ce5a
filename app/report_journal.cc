/*
 * Keeps the journal entry of one invoice submission in step with what becomes of it, so that an
 * invoice already taken, or whose outcome is unknown, is not sent again. openReportJournal comes
 * first, recordSubmission has to run before the request goes out, and the two answer functions
 * then settle the entry. The ReportJournal carries the item and the request's handle between them.
 * A block found before sending throws RunRefusal, whereas a failure to record an answer is only
 * reported.
 */
#include "app/report_journal.h"

#include <ostream>

#include "codec/control_characters.h"
#include "codec/digest_hex.h"
#include "files/config_file.h"
#include "requests/invoice_identity.h"
#include "requests/processing_results.h"
#include "requests/request_template.h"
#include "service/operations.h"
#include "service/reporting_journal.h"
#include "service/service_answer.h"
#include "state/run_refusal.h"

namespace app {
namespace {

// Keeps a message on one line, whatever the invoice number, the journal or an exception's text
// holds.
std::string shown(std::string_view text) { return codec::controlsAsSpaces(text); }

// Every standing but Unknown is worded as taken, so another blocking standing would need a branch
// of its own.
std::string blockedText(const journal::JournalItem& item, const journal::Prior& prior) {
  std::string text = item.file + ": " + item.operation + " " + shown(item.invoiceNumber) + ": ";
  if (prior.standing == journal::Standing::Unknown) {
    return text.append("the request of ")
        .append(shown(prior.sentAt))
        .append(" carried it and its outcome is unknown; nothing was sent; check with the service: ")
        .append(service::findCommandFor(item.invoiceNumber, prior.sentAt));
  }
  return text.append("taken already, in transaction ")
      .append(shown(prior.transactionId))
      .append(" at index ")
      .append(std::to_string(prior.index))
      .append("; nothing was sent");
}

// The errorCode of the service's own refusal: only then was nothing taken.
std::optional<std::string> refusalOf(const RunState& state, const transport::PostOutcome& outcome) {
  try {
    const service::ServiceAnswer answer =
        service::readAnswer(state.manageInvoiceResponse, outcome.httpStatus, service::operationNamed("manageInvoice"));
    // An error answer not marked as a refusal falls through to nullopt, and the caller then
    // records the outcome as unknown.
    if (!answer.ok && answer.refusal) return answer.errorCode;
  } catch (const std::exception&) {
    // Not the service's answer: the outcome is unknown.
  }
  return std::nullopt;
}

// Runs once the submission has been attempted, when a journal failure must no longer stop the run:
// it is told on `errors` and dropped. The catch covers all of `write`, including the parsing of a
// status answer inside it.
template <typename Write>
void recordTold(ReportJournal& journal, std::ostream& errors, Write write) {
  try {
    write(journal.journal);
  } catch (const std::exception& failure) {
    errors << "invoice-report: the journal could not record the answer (" << shown(failure.what())
           << "); its entry stays unknown\n";
  }
}

}  // namespace

std::optional<ReportJournal> openReportJournal(const RunState& state, const std::string& invoicePath,
                                               const std::string& operation) {
  // An empty result means that the run goes without a journal, so callers have to test for it
  // before using the functions below.
  if (state.journalPath.empty() || state.serviceInterface != ServiceInterface::V3_0) return std::nullopt;
  const std::string text = requests::loadXmlText(invoicePath);
  requests::InvoiceIdentity identity = requests::invoiceIdentityOf(text);
  // The identity's strings are moved out here and must not be read again; `text` is still needed
  // for the digest.
  journal::JournalItem item{invoicePath, std::move(identity.supplierTaxNumber), std::move(identity.number), operation,
                            codec::sha256UpperHex(text)};
  try {
    ReportJournal opened{journal::openJournal(service::journalPathOf(files::kConfigPath, state)), std::move(item)};
    // An early answer only: another run may record the same invoice after this check, so
    // recordSubmission tests again as it records.
    const std::vector<journal::Blocked> blocked = journal::blockedItems(opened.journal, {&opened.item, 1},
                                                                        journal::Again::No);
    if (!blocked.empty()) throw RunRefusal(blockedText(opened.item, blocked.front().prior));
    return opened;
  } catch (const journal::JournalError& failure) {
    throw RunRefusal(std::string(failure.what()) + "; nothing was sent");
  }
}

// Sets `journal.request`, which recordSubmissionAnswer needs to find the entry. When the item is
// blocked, it throws before the handle is set.
void recordSubmission(ReportJournal& journal) {
  const journal::Recording recording = journal::recordUnlessBlocked(
      journal.journal, {service::journalNow(), "manageInvoice", std::string()}, {&journal.item, 1}, journal::Again::No);
  if (!recording.blocked.empty()) throw RunRefusal(blockedText(journal.item, recording.blocked.front().prior));
  journal.request = recording.request;
}

void recordSubmissionAnswer(ReportJournal& journal, const RunState& state, const transport::PostOutcome& outcome,
                            std::ostream& errors) {
  recordTold(journal, errors, [&](journal::Journal& j) {
    journal::recordRequestId(j, journal.request, state.requestId);
    // The cases run from certain to uncertain. An unsent request is settled first, as no answer
    // can exist. Code 0 with a transaction ID means taken; code 0 without one means refused if the
    // service's own refusal can be read. Everything else, such as a nonzero code after sending,
    // stays unknown, because the service may have taken the invoice.
    if (!outcome.requestSent) return journal::recordNotSent(j, journal.request);
    if (outcome.code == 0 && !state.transactionId.empty()) {
      return journal::recordTaken(j, journal.request, state.transactionId);
    }
    if (outcome.code == 0) {
      if (const std::optional<std::string> errorCode = refusalOf(state, outcome)) {
        return journal::recordRefused(j, journal.request, *errorCode);
      }
    }
    journal::recordUnknown(j, journal.request);
  });
}

void recordStatusAnswer(ReportJournal& journal, const RunState& state, std::ostream& errors) {
  if (state.transactionId.empty()) return;
  recordTold(journal, errors, [&](journal::Journal& j) {
    const requests::TransactionStatus status = requests::transactionStatusOf(state.queryStatusResponse);
    // An answer that is not ok says nothing about the invoices, so what the journal already holds
    // is left alone.
    if (!status.ok) return;
    for (const requests::ProcessingResult& result : status.results) {
      // Each result is recorded under its own index within the transaction, not by its position in
      // the answer.
      journal::recordStatus(j, state.transactionId, result.index, result.invoiceStatus,
                            service::validationCodesOf(result));
    }
  });
}

}  // namespace app
