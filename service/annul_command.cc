/*
 * Annuls reported invoices in one request and keeps the journal in step with what became of it.
 * annulArgumentsOf checks the whole command line first; runAnnul then asks the journal, takes a
 * token, builds one document per number, records the request and only then sends it. A taken,
 * refused, unsent or unanswered request is noted against that same recording. The order of the
 * numbers ties everything together: position i in the numbers, documents and journal items is
 * index i + 1 in the transaction's status.
 */
#include "service/command_values.h"
#include "service/annul_command.h"

#include <ostream>

#include "codec/base64.h"
#include "codec/control_characters.h"
#include "codec/digest_hex.h"
#include "requests/annulment_document.h"
#include "service/answer_text.h"
#include "service/exchange_token.h"
#include "service/index_results.h"
#include "service/lost_answer.h"
#include "service/per_item_request.h"
#include "service/reporting_journal.h"
#include "service/transaction_wait.h"
#include "service/usage_error.h"

namespace service {
namespace {

std::string shown(std::string_view text) { return codec::terminalText(text); }

// The requests functions return a fault's wording or nothing; this turns a fault into a
// UsageError, which ends the argument check at the first one found.
void refuseFault(const std::string& what, const std::optional<std::string>& fault) {
  if (fault) throw UsageError("annul: " + what + " " + *fault + "; nothing was sent");
}

Json annulmentRowJson(const AnnulArguments& command, std::size_t i) {
  return {{"index", i + 1}, {"annulmentReference", command.numbers[i]}, {"annulmentCode", command.code}};
}

void printSent(Session& session, const AnnulArguments& command, const std::string& transactionId) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < command.numbers.size(); ++i) rows.push_back(annulmentRowJson(command, i));
  constexpr std::string_view kColumns[] = {"index", "annulmentReference", "annulmentCode"};
  session.out << "transaction " << shown(transactionId) << ": " << command.numbers.size()
              << (command.numbers.size() == 1 ? " annulment\n" : " annulments\n") << rowsText(rows, kColumns)
              << "The annulment takes effect only once the taxpayer approves it on the service's web interface;\n"
              << "invoice-service status " << shown(transactionId)
              << " shows its annulmentVerificationStatus (VERIFICATION_PENDING until then).\n"
              << std::flush;
}

void printStatus(Session& session, const AnnulArguments& command, const requests::TransactionStatus& status) {
  for (std::size_t i = 0; i < command.numbers.size(); ++i) {
    const long index = static_cast<long>(i + 1);
    // The status counts from 1 while the numbers count from 0, so numbers[0] is looked up as index
    // 1. The status is asked for every number, but messages are printed only where a result
    // exists.
    session.out << "  " << index << "  " << statusOfIndex(status, index) << "  " << shown(command.numbers[i]) << "\n";
    if (const requests::ProcessingResult* result = resultOfIndex(status, index)) session.out << messagesText(*result);
  }
  if (!status.annulmentVerificationStatus.empty()) {
    session.out << "annulmentVerificationStatus: " << shown(status.annulmentVerificationStatus) << "\n";
  }
}

// A null status means that no wait was asked for: the rows then hold only what was sent, with
// neither invoiceStatus nor messages. With a status, messages is present in each row, as an empty
// array where the index has no result.
Json annulmentJson(const AnnulArguments& command, const std::string& transactionId,
                   const requests::TransactionStatus* status) {
  Json annulments = Json::array();
  for (std::size_t i = 0; i < command.numbers.size(); ++i) {
    Json row = annulmentRowJson(command, i);
    if (status != nullptr) {
      const long index = static_cast<long>(i + 1);
      row["invoiceStatus"] = statusOfIndex(*status, index);
      const requests::ProcessingResult* result = resultOfIndex(*status, index);
      row["messages"] = result != nullptr ? messagesJson(*result) : Json::array();
    }
    annulments.push_back(std::move(row));
  }
  Json document = {{"transactionId", transactionId}, {"annulments", std::move(annulments)}};
  if (status != nullptr && !status->annulmentVerificationStatus.empty()) {
    document["annulmentVerificationStatus"] = status->annulmentVerificationStatus;
  }
  return document;
}

// Without documents the hash stays empty, which is how runAnnul can ask the journal before
// anything is built. Otherwise documents must run parallel to the numbers, as documents[i] is
// hashed for numbers[i].
std::vector<journal::JournalItem> journalItemsOf(const std::string& taxNumber, const AnnulArguments& command,
                                                const std::vector<std::string>& documents) {
  std::vector<journal::JournalItem> items;
  for (std::size_t i = 0; i < command.numbers.size(); ++i) {
    items.push_back({std::string(), taxNumber, command.numbers[i], "ANNUL",
                     documents.empty() ? std::string() : codec::sha256UpperHex(documents[i])});
  }
  return items;
}

}  // namespace

AnnulArguments annulArgumentsOf(const std::vector<std::string>& arguments) {
  AnnulArguments command;
  bool codeGiven = false, reasonGiven = false;
  const auto number = [&](const std::string& argument) { command.numbers.push_back(argument); };
  walkArguments(arguments, number, [&](const std::string& name, std::size_t equals, std::size_t& i) {
    if (name == "--again") {
      // equals is npos when the argument holds no equals sign, so --again=yes is refused rather
      // than read as a plain --again.
      if (equals != std::string::npos) throw UsageError("annul: --again takes no value");
      command.again = true;
      return;
    }
    if (name != "--code" && name != "--reason" && name != "--wait") {
      throw UsageError("annul: unknown option " + shown(name) + " (see invoice-service annul --help)");
    }
    const std::string value = optionValue("annul", arguments, i, name, equals);
    if (name == "--wait") {
      // waitSeconds starts at -1, so a value of 0 or more shows that --wait was already read.
      if (command.waitSeconds >= 0) throw UsageError("annul: --wait is given twice");
      command.waitSeconds = waitSecondsOf(value);
      return;
    }
    // Separate flags record that an option was given, because its value alone could not tell a
    // missing option from an empty one.
    bool& given = name == "--code" ? codeGiven : reasonGiven;
    if (given) throw UsageError("annul: " + name + " is given twice");
    given = true;
    (name == "--code" ? command.code : command.reason) = value;
  });
  // Missing options are told before faulty values, and the values are checked only after the walk,
  // so the order of options on the command line does not matter.
  if (!codeGiven) throw UsageError("annul: --code is missing (see invoice-service annul --help)");
  if (!reasonGiven) throw UsageError("annul: --reason is missing (see invoice-service annul --help)");
  refuseFault("--code " + shown(command.code), requests::annulmentCodeFault(command.code));
  refuseFault("the reason", requests::annulmentReasonFault(command.reason));
  if (command.numbers.empty()) throw UsageError("annul: no invoice number given (see invoice-service annul --help)");
  if (command.numbers.size() > requests::kMaxAnnulments) {
    throw UsageError("annul: " + std::to_string(command.numbers.size()) + " numbers, more than the " +
                     std::to_string(requests::kMaxAnnulments) + " the service takes in one request; nothing was sent");
  }
  for (const std::string& number : command.numbers) {
    refuseFault("the number \"" + shown(number) + "\"", requests::annulmentReferenceFault(number));
  }
  return command;
}

void runAnnul(Session& session, const ParsedArguments& arguments) {
  const AnnulArguments command = annulArgumentsOf(arguments.positionals);
  const Operation& manageAnnulment = operationNamed("manageAnnulment");
  const std::string taxNumber = configOf(session).taxNumber;  // a wrong config.ini is told before the token is asked for
  const journal::Again again = command.again ? journal::Again::Yes : journal::Again::No;
  {
    // This early look at the journal spares a token request when an item is blocked. Nothing is
    // recorded here, so recordUnlessBlocked has to check again before the send.
    const std::vector<journal::JournalItem> items = journalItemsOf(taxNumber, command, {});
    const std::vector<journal::Blocked> blocked = journal::blockedItems(journalOf(session), items, again);
    if (!blocked.empty()) {
      tellBlocked(session, items, blocked);
      if (session.form == OutputForm::Json) printJson(session, {{"blocked", blockedJson(items, blocked)}});
      return;
    }
  }

  const std::optional<std::string> token = takeExchangeToken(session);
  // Nothing has been recorded for the annulment at this point, so leaving without a token needs no
  // outcome in the journal.
  if (!token) return;
  // One instant is taken before the loop, so every document of the request carries the same time.
  const requests::Instant now = requests::utcNow();
  std::vector<std::string> plain, documents;
  std::vector<codec::SignedOperation> signedItems;
  for (const std::string& number : command.numbers) {
    plain.push_back(requests::annulmentDocument(number, now, command.code, command.reason));
    documents.push_back(codec::encodeBase64(plain.back()));
  }
  // The signed items are built from the same Base64 texts, in the same order, as the
  // annulmentOperations element. A change to one list must be made to the other as well, or the
  // signature would no longer cover what is sent.
  for (const std::string& document : documents) signedItems.push_back({"ANNUL", {document}});
  const std::string request = perItemRequest(session, manageAnnulment, *token, "annulmentOperations",
                                             requests::annulmentOperationsElement(documents), signedItems);
  // The journal gets the hashes of the plain documents, not of their Base64 form.
  const std::vector<journal::JournalItem> items = journalItemsOf(taxNumber, command, plain);
  // The request is recorded before it is sent, so that even if the process dies during the send
  // the journal still knows of it. recording.request is the handle under which its outcome is
  // noted below.
  const journal::Recording recording = journal::recordUnlessBlocked(
      journalOf(session), {journalNow(), "manageAnnulment", requestIdOf(request)}, items, again);
  if (!recording.blocked.empty()) return tellBlocked(session, items, recording.blocked);
  std::optional<std::string> taken;
  std::string errorCode;
  try {
    taken = sendOnce(session, manageAnnulment, request, &errorCode);
  } catch (const NoAnswer& noAnswer) {
    // If the request never left, the journal says so and the error goes on to the caller.
    // Otherwise the service may have accepted the annulment, so the outcome is recorded as unknown
    // and the run ends with its own exit code instead of an exception.
    if (!noAnswer.requestSent()) {
      recordOutcome(session, [&](journal::Journal& j) { journal::recordNotSent(j, recording.request); });
      throw;
    }
    recordOutcome(session, [&](journal::Journal& j) { journal::recordUnknown(j, recording.request); });
    tellLostAnnulment(session, noAnswer.what(), command.numbers);
    if (session.form == OutputForm::Json) printJson(session, {{"outcomeUnknown", command.numbers}});
    session.exitCode = ExitCode::OutcomeUnknown;
    return;
  }
  if (!taken) {  // the service's refusal, told
    recordOutcome(session, [&](journal::Journal& j) { journal::recordRefused(j, recording.request, errorCode); });
    return;
  }
  const std::string& transactionId = *taken;
  // The transaction id is recorded before any output or waiting, so an interrupted wait does not
  // lose it.
  recordOutcome(session, [&](journal::Journal& j) { journal::recordTaken(j, recording.request, transactionId); });
  // The text form shows the transaction at once, ahead of a wait that may be long. The JSON form
  // prints a single document, either right away without --wait or after the wait with the status
  // included.
  if (session.form == OutputForm::Text) printSent(session, command, transactionId);
  if (command.waitSeconds < 0) {
    if (session.form == OutputForm::Json) printJson(session, annulmentJson(command, transactionId, nullptr));
    return;
  }
  // One id is asked for, so the front of the returned list is its status.
  const requests::TransactionStatus status = awaitTransactions(session, {transactionId}, command.waitSeconds).front();
  if (session.form == OutputForm::Text) printStatus(session, command, status);
  if (session.form == OutputForm::Json) printJson(session, annulmentJson(command, transactionId, &status));
  // The report is flushed before judgeWaitEnd passes judgement on how the wait ended.
  session.out.flush();
  judgeWaitEnd(session, transactionId, waitEndOf(status, command.numbers.size()));
}

}  // namespace service
