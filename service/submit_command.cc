#include "service/command_values.h"
#include "service/submit_command.h"

#include <ostream>

#include "codec/control_characters.h"
#include "codec/gzip.h"
#include "requests/invoice_batch.h"
#include "transport/extract_between.h"
#include "service/answer_text.h"
#include "service/exchange_token.h"
#include "service/index_results.h"
#include "service/invoice_files.h"
#include "service/lost_answer.h"
#include "service/number_check.h"
#include "service/per_item_request.h"
#include "service/reporting_journal.h"
#include "service/transaction_wait.h"
#include "service/validate_command.h"
#include "service/usage_error.h"
#include "state/run_refusal.h"

namespace service {
namespace {

using requests::CheckedInvoice;
using requests::InvoiceOperation;

std::string shown(std::string_view text) { return codec::terminalText(text); }

InvoiceOperation operationOf(const std::string& name) {
  if (name == "create") return InvoiceOperation::Create;
  if (name == "modify") return InvoiceOperation::Modify;
  if (name == "storno") return InvoiceOperation::Storno;
  throw UsageError("submit: --operation takes create, modify or storno, not \"" + shown(name) + "\"");
}

// A request that reached the service and was answered with a transaction.
struct SentBatch {
  std::string transactionId;
  std::span<const CheckedInvoice> invoices;
};

// What became of each batch.
struct SubmitOutcome {
  std::vector<SentBatch> sent;
  std::span<const CheckedInvoice> lost;       // sent, but the service's answer did not come back
  std::span<const CheckedInvoice> refused;    // the service's own error answer: none of it taken
  std::vector<const CheckedInvoice*> notSent;  // never left the program
};

// Every file read and checked in turn, one text held at a time: what is
// kept of each is what the journal, the batches and the output need.
std::vector<CheckedInvoice> checkInvoices(const SubmitArguments& command) {
  std::vector<CheckedInvoice> invoices;
  invoices.reserve(command.files.size());
  codec::GzipCompressor compressor;
  requests::CheckRoom room;
  try {
    for (std::size_t i = 0; i < command.files.size(); ++i) {
      invoices.push_back(requests::checkBatchInvoice(command.files[i], command.operations[i], compressor, room));
    }
  } catch (const RunRefusal& refusal) {
    throw UsageError(refusal.what());  // a file to mend: nothing was sent
  }
  return invoices;
}

requests::ElectronicHash electronicHashOf(const SubmitArguments& command) {
  return command.electronicHash ? requests::ElectronicHash::Include : requests::ElectronicHash::Omit;
}

// A batch's invoices and how its request carries them, settled for every
// batch before the first is sent.
struct PlannedBatch {
  std::span<const CheckedInvoice> invoices;
  requests::BatchLayout layout;
};

std::vector<PlannedBatch> planBatches(Session& session, const std::vector<CheckedInvoice>& invoices,
                                      const SubmitArguments& command) {
  const std::size_t envelope = envelopeBytes(session, operationNamed("manageInvoice"), "invoiceOperations");
  std::vector<PlannedBatch> batches;
  try {
    for (const std::span<const CheckedInvoice> invoicesOfBatch : requests::splitIntoBatches(invoices)) {
      batches.push_back({invoicesOfBatch, requests::layoutOf(invoicesOfBatch, envelope, electronicHashOf(command))});
    }
  } catch (const RunRefusal& refusal) {
    throw UsageError(refusal.what());
  }
  return batches;
}

// The batch's invoiceOperations element, made from what each file's check
// kept, or its file read again. Throws ChangedInvoice for a file that is
// not the one checked.
requests::BatchElement encodeBatch(const PlannedBatch& batch, requests::ElectronicHash electronicHash) {
  requests::BatchElement element =
      requests::openBatchElement(batch.layout.compression, electronicHash, batch.layout.operationsBytes);
  codec::GzipCompressor compressor;
  for (const CheckedInvoice& invoice : batch.invoices) {
    requests::appendCheckedInvoice(element, invoice, compressor);
  }
  requests::closeBatchElement(element);
  return element;
}

Json invoiceRowJson(const CheckedInvoice& invoice, std::size_t index) {
  return {{"index", index},
          {"file", invoice.file},
          {"invoiceNumber", invoice.number},
          {"operation", requests::operationName(invoice.operation)}};
}

void printSent(Session& session, const SentBatch& batch) {
  if (session.form == OutputForm::Json) return;
  Json rows = Json::array();
  for (std::size_t i = 0; i < batch.invoices.size(); ++i) {
    rows.push_back(invoiceRowJson(batch.invoices[i], i + 1));
    rows.back()["invoiceNumber"] = invoiceNumberOrNone(batch.invoices[i]);
  }
  constexpr std::string_view kColumns[] = {"index", "operation", "file", "invoiceNumber"};
  session.out << "transaction " << shown(batch.transactionId) << ": " << batch.invoices.size()
              << (batch.invoices.size() == 1 ? " invoice\n" : " invoices\n")
              << rowsText(rows, kColumns) << std::flush;
}

void printStatuses(Session& session, const SubmitOutcome& outcome, const std::vector<requests::TransactionStatus>& statuses) {
  for (std::size_t t = 0; t < outcome.sent.size(); ++t) {
    const SentBatch& batch = outcome.sent[t];
    session.out << "transaction " << shown(batch.transactionId) << ":\n";
    for (std::size_t i = 0; i < batch.invoices.size(); ++i) {
      const long index = static_cast<long>(i + 1);
      session.out << "  " << index << "  " << statusOfIndex(statuses[t], index) << "  " << shown(batch.invoices[i].file)
                  << "  " << shown(invoiceNumberOrNone(batch.invoices[i])) << "\n";
      if (const requests::ProcessingResult* result = resultOfIndex(statuses[t], index)) session.out << messagesText(*result);
    }
  }
}

Json outcomeJson(const SubmitOutcome& outcome, const std::vector<requests::TransactionStatus>* statuses) {
  Json transactions = Json::array();
  for (std::size_t t = 0; t < outcome.sent.size(); ++t) {
    Json invoices = Json::array();
    for (std::size_t i = 0; i < outcome.sent[t].invoices.size(); ++i) {
      Json row = invoiceRowJson(outcome.sent[t].invoices[i], i + 1);
      if (statuses != nullptr) {
        const long index = static_cast<long>(i + 1);
        row["invoiceStatus"] = statusOfIndex((*statuses)[t], index);
        const requests::ProcessingResult* result = resultOfIndex((*statuses)[t], index);
        row["messages"] = result != nullptr ? messagesJson(*result) : Json::array();
      }
      invoices.push_back(std::move(row));
    }
    transactions.push_back({{"transactionId", outcome.sent[t].transactionId}, {"invoices", std::move(invoices)}});
  }
  Json document = {{"transactions", std::move(transactions)}};
  if (!outcome.lost.empty()) {
    Json lost = Json::array();
    for (std::size_t i = 0; i < outcome.lost.size(); ++i) lost.push_back(invoiceRowJson(outcome.lost[i], i + 1));
    document["outcomeUnknown"] = std::move(lost);
  }
  if (!outcome.refused.empty()) {
    Json refused = Json::array();
    for (std::size_t i = 0; i < outcome.refused.size(); ++i) refused.push_back(invoiceRowJson(outcome.refused[i], i + 1));
    document["refused"] = std::move(refused);
  }
  if (!outcome.notSent.empty()) {
    Json notSent = Json::array();
    for (const CheckedInvoice* invoice : outcome.notSent) {
      notSent.push_back({{"file", invoice->file},
                         {"invoiceNumber", invoice->number},
                         {"operation", requests::operationName(invoice->operation)}});
    }
    document["notSent"] = std::move(notSent);
  }
  return document;
}

// Sets the exit code by what the wait saw of each transaction, and names
// those still to be asked about later.
void judgeWait(Session& session, const SubmitOutcome& outcome, const std::vector<requests::TransactionStatus>& statuses) {
  session.out.flush();
  for (std::size_t t = 0; t < outcome.sent.size(); ++t) {
    judgeWaitEnd(session, outcome.sent[t].transactionId, waitEndOf(statuses[t], outcome.sent[t].invoices.size()));
  }
}

enum class BatchEnd { Sent, Lost, Refused, NotSent };

journal::Again againOf(const SubmitArguments& command) { return command.again ? journal::Again::Yes : journal::Again::No; }

// Reads and encodes the batch, takes a token and sends the batch once,
// recorded in the journal before it leaves and again when its answer is
// read. A lost answer is told here; the service's refusal, a file changed
// since the check, or a failure before the request left, is told too.
BatchEnd sendBatch(Session& session, const PlannedBatch& batch, SubmitOutcome& outcome, const SubmitArguments& command,
                   NextRequest next) {
  const Operation& manageInvoice = operationNamed("manageInvoice");
  long long recorded = 0;
  try {
    // Read before a token is taken: a changed file stops the batch before
    // anything of it is asked of the service.
    requests::BatchElement element = encodeBatch(batch, electronicHashOf(command));
    const std::optional<std::string> token = takeExchangeToken(session);
    if (!token) return BatchEnd::NotSent;
    const std::string request = perItemRequest(session, manageInvoice, *token, "invoiceOperations", element.text,
                                               requests::signedOperations(element));
    element = {};  // the request holds it now
    const std::vector<journal::JournalItem> items = journalItemsOf(batch.invoices);
    // Checked again as it is recorded: another run may have sent one of
    // them since the check before the first batch.
    const journal::Recording recording = journal::recordUnlessBlocked(
        journalOf(session), {journalNow(), "manageInvoice", requestIdOf(request)}, items, againOf(command));
    if (!recording.blocked.empty()) {
      tellBlocked(session, items, recording.blocked);
      return BatchEnd::NotSent;
    }
    recorded = recording.request;
    std::string errorCode;
    const std::optional<std::string> transactionId = sendOnce(session, manageInvoice, request, &errorCode, next);
    if (!transactionId) {
      recordOutcome(session, [&](journal::Journal& j) { journal::recordRefused(j, recorded, errorCode); });
      outcome.refused = batch.invoices;
      return BatchEnd::Refused;
    }
    recordOutcome(session, [&](journal::Journal& j) { journal::recordTaken(j, recorded, *transactionId); });
    outcome.sent.push_back({*transactionId, batch.invoices});
    printSent(session, outcome.sent.back());
    return BatchEnd::Sent;
  } catch (const requests::ChangedInvoice& changed) {
    // What was checked is not what would go: nothing of this batch, nor
    // of those after it, leaves.
    session.out.flush();
    session.err << "invoice-service: " << shown(changed.what()) << ": its batch and those after it were not sent\n";
    session.exitCode = graver(session.exitCode, ExitCode::ServiceError);
    return BatchEnd::NotSent;
  } catch (const NoAnswer& noAnswer) {
    if (noAnswer.requestSent()) {
      recordOutcome(session, [&](journal::Journal& j) { journal::recordUnknown(j, recorded); });
      outcome.lost = batch.invoices;
      tellLostAnswer(session, noAnswer.what(), batch.invoices);
      return BatchEnd::Lost;
    }
    if (recorded != 0) recordOutcome(session, [&](journal::Journal& j) { journal::recordNotSent(j, recorded); });
    session.err << "invoice-service: " << shown(noAnswer.what()) << "\n";
  } catch (const std::exception& failure) {
    // No token (the exchange key is wrong, say): nothing of this batch
    // reached the service, and what the batches before it brought back is
    // still to be shown.
    session.err << "invoice-service: " << shown(failure.what()) << "\n";
  }
  session.exitCode = graver(session.exitCode, ExitCode::Failure);
  return BatchEnd::NotSent;
}

// Sends the batches one after the other, each read, encoded and sent
// with a token of its own, and nothing of it kept past its answer but
// what names its invoices; the next one's connection is opened while an
// answer is awaited. Once one is refused, unanswered, lost or holds a
// changed file, the rest stay unsent.
SubmitOutcome sendBatches(Session& session, const std::vector<PlannedBatch>& batches, const SubmitArguments& command) {
  SubmitOutcome outcome;
  bool stopped = false;
  for (const PlannedBatch& batch : batches) {
    const NextRequest next = &batch != &batches.back() ? NextRequest::SameOperation : NextRequest::None;
    const BatchEnd end = stopped ? BatchEnd::NotSent : sendBatch(session, batch, outcome, command, next);
    stopped = end != BatchEnd::Sent;
    if (end != BatchEnd::NotSent) continue;
    for (const CheckedInvoice& invoice : batch.invoices) outcome.notSent.push_back(&invoice);
  }
  return outcome;
}

}  // namespace

SubmitArguments submitArgumentsOf(const std::vector<std::string>& arguments) {
  SubmitArguments command;
  InvoiceOperation operation = InvoiceOperation::Create;
  const auto file = [&](const std::string& argument) {
    for (std::string& path : invoiceFilesOf("submit", argument, DirectoryArgument::XmlFiles)) {
      command.files.push_back(std::move(path));
      command.operations.push_back(operation);
    }
  };
  walkArguments(arguments, file, [&](const std::string& name, std::size_t equals, std::size_t& i) {
    if (name == "--check-numbers") {
      if (equals != std::string::npos) throw UsageError("submit: " + name + " takes no value");
      command.checkNumbers = true;
      return;
    }
    if (name == "--again") {
      if (equals != std::string::npos) throw UsageError("submit: --again takes no value");
      command.again = true;
      return;
    }
    if (name == "--electronic-hash" || name == "--no-validate") {
      if (equals != std::string::npos) throw UsageError("submit: " + name + " takes no value");
      (name == "--electronic-hash" ? command.electronicHash : command.validate) = name == "--electronic-hash";
      return;
    }
    if (name != "--operation" && name != "--wait") {
      throw UsageError("submit: unknown option " + shown(name) + " (see invoice-service submit --help)");
    }
    const std::string value = optionValue("submit", arguments, i, name, equals);
    if (name == "--operation") {
      operation = operationOf(value);
    } else {
      if (command.waitSeconds >= 0) throw UsageError("submit: --wait is given twice");
      command.waitSeconds = waitSecondsOf(value);
    }
  });
  if (command.files.empty()) throw UsageError("submit: no invoice file given (see invoice-service submit --help)");
  return command;
}

void runSubmit(Session& session, const ParsedArguments& arguments) {
  const SubmitArguments command = submitArgumentsOf(arguments.positionals);
  // Every file is read and checked, and every batch laid out, before
  // anything is sent; each batch's files are read again when it goes.
  const std::vector<CheckedInvoice> invoices = checkInvoices(command);
  // What the journal says of earlier requests for them: nothing is sent
  // while any is blocked.
  const std::vector<journal::JournalItem> items = journalItemsOf(invoices);
  const std::vector<journal::Blocked> blocked = journal::blockedItems(journalOf(session), items, againOf(command));
  if (!blocked.empty()) {
    tellBlocked(session, items, blocked);
    if (session.form == OutputForm::Json) {
      printJson(session, {{"transactions", Json::array()}, {"blocked", blockedJson(items, blocked)}});
    }
    return;
  }
  // The service's rules, run here: an ERROR sends nothing.
  SubmitValidation checked =
      command.validate ? validateForSubmit(session, command.files, command.operations, command.electronicHash) : SubmitValidation{};
  // What only the service knows, asked where the rules found no ERROR: a
  // check left incomplete sends nothing.
  if (command.checkNumbers && !checked.anyError &&
      !checkInvoiceNumbers(session, command.files, command.operations, checked))
    return;
  if (checked.anyError) return refuseInvalidSubmission(session, command.files, command.operations, checked);
  const std::vector<PlannedBatch> batches = planBatches(session, invoices, command);
  const SubmitOutcome outcome = sendBatches(session, batches, command);

  std::vector<requests::TransactionStatus> statuses;
  const bool waited = command.waitSeconds >= 0 && !outcome.sent.empty();
  if (waited) {
    std::vector<std::string> ids;
    for (const SentBatch& batch : outcome.sent) ids.push_back(batch.transactionId);
    statuses = awaitTransactions(session, ids, command.waitSeconds);  // recorded as they are read
    if (session.form == OutputForm::Text) printStatuses(session, outcome, statuses);
    judgeWait(session, outcome, statuses);
  }
  if (!outcome.refused.empty() && session.form == OutputForm::Text) tellRefused(session, outcome.refused);
  if (!outcome.notSent.empty() && session.form == OutputForm::Text) tellNotSent(session, outcome.notSent);
  if (session.form == OutputForm::Json) {
    Json document = outcomeJson(outcome, waited ? &statuses : nullptr);
    if (command.validate) addValidationJson(document, command.files, command.operations, checked);
    printJson(session, document);
  }
  if (!outcome.lost.empty()) session.exitCode = ExitCode::OutcomeUnknown;
}

}  // namespace service
