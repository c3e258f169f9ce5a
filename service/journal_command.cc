/*
 * Runs the journal command in its two forms, listing entries or settling those of one invoice
 * number. journalArgumentsOf checks the whole combination of words and options first, so a wrong
 * one is refused before the journal is touched. runJournal then passes the checked arguments to
 * settle or listJournal, and both answer as JSON or text by session.form.
 */
#include "service/journal_command.h"

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "codec/control_characters.h"
#include "service/answer_text.h"
#include "service/command_values.h"
#include "service/query_range.h"
#include "service/reporting_journal.h"
#include "service/usage_error.h"

namespace service {
namespace {

// The checked command line. With settle true, settleNumber is the word after "settle", notTaken is
// true, and since and number are unset; with settle false, notTaken is false too.
struct JournalArguments {
  bool settle = false;
  std::string settleNumber;
  bool notTaken = false;
  std::optional<std::string> since;
  std::optional<std::string> number;
};

JournalArguments journalArgumentsOf(const std::vector<std::string>& arguments) {
  JournalArguments command;
  std::vector<std::string> positionals;
  // Positionals are only collected during the walk and judged after it, when it is known which
  // options were given.
  walkArguments(arguments, [&](const std::string& argument) { positionals.push_back(argument); },
                [&](const std::string& name, std::size_t equals, std::size_t& i) {
                  if (name == "--not-taken") {
                    // equals is npos when the option came without "=", so --not-taken=yes is
                    // refused here.
                    if (equals != std::string::npos) throw UsageError("journal: --not-taken takes no value");
                    command.notTaken = true;
                    return;
                  }
                  if (name != "--since" && name != "--number") {
                    throw UsageError("journal: unknown option " + codec::terminalText(name) +
                                     " (see invoice-service journal --help)");
                  }
                  // One reference serves both options, so the check for a repeated option and the
                  // assignment are written once. A second --since is refused rather than replacing
                  // the first.
                  std::optional<std::string>& value = name == "--since" ? command.since : command.number;
                  if (value) throw UsageError("journal: " + name + " is given twice");
                  value = optionValue("journal", arguments, i, name, equals);
                });
  if (!positionals.empty()) {
    // Exactly two words are accepted: "settle" alone has no number, and "settle A B" has one too
    // many.
    if (positionals[0] != "settle" || positionals.size() != 2) {
      throw UsageError(
          "journal: takes no value but \"settle NUMBER --not-taken\" (see invoice-service journal --help)");
    }
    command.settle = true;
    command.settleNumber = positionals[1];
    if (!command.notTaken) throw UsageError("journal settle: --not-taken is missing: it is the word being recorded");
    if (command.since || command.number) throw UsageError("journal settle: --since and --number list, not settle");
  } else if (command.notTaken) {
    throw UsageError("journal: --not-taken goes with settle NUMBER");
  }
  return command;
}

std::string userName() {
  // The first variable that is set and not empty wins, in this order. The fallback phrase keeps
  // the note a whole sentence when none is.
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "an unnamed user";
}

Json entryJson(const journal::Entry& entry) {
  Json row = {{"sentAt", entry.sentAt},
              {"requestOperation", entry.requestOperation},
              {"requestId", entry.requestId},
              {"transactionId", entry.transactionId},
              {"index", entry.index},
              {"file", entry.file},
              {"supplierTaxNumber", entry.supplierTaxNumber},
              {"invoiceNumber", entry.invoiceNumber},
              {"operation", entry.operation},
              {"sha256", entry.sha256},
              {"outcome", entry.outcome},
              {"invoiceStatus", entry.invoiceStatus}};
  // These three keys appear only when they hold something; the keys above are present in each row,
  // even when empty.
  if (!entry.errorCode.empty()) row["errorCode"] = entry.errorCode;
  if (!entry.codes.empty()) row["codes"] = entry.codes;
  if (!entry.settled.empty()) row["settled"] = entry.settled;
  return row;
}

void listJournal(Session& session, const JournalArguments& command) {
  std::optional<long long> since;
  if (command.since) {
    // --since opens a range, so its value is read as a range's start. This happens before the
    // journal is looked up, so a bad date is refused even when there is no journal.
    const std::optional<Moment> moment = momentOf(*command.since, RangeEnd::Start);
    if (!moment) {
      throw UsageError("journal: --since \"" + codec::terminalText(*command.since) +
                       "\" is no date or time: give YYYY-MM-DD or a time such as 2026-12-15T10:00:00Z");
    }
    since = std::chrono::duration_cast<std::chrono::milliseconds>(moment->time_since_epoch()).count();
  }
  // A null journal is treated as one without entries: text output says "no entries" and JSON gives
  // an empty list, and neither is an error.
  journal::Journal* journal = existingJournalOf(session);
  Json rows = Json::array();
  if (journal != nullptr) {
    for (const journal::Entry& entry : journal::entries(*journal, since, command.number)) {
      rows.push_back(entryJson(entry));
    }
  }
  if (session.form == OutputForm::Json) return printJson(session, {{"entries", rows}});
  if (rows.empty()) {
    session.out << "no entries\n";
    return;
  }
  // Text shows these eight fields, while JSON carries the whole row. The names must match the keys
  // that entryJson writes, since the cells are taken from those rows.
  constexpr std::string_view kColumns[] = {"sentAt",        "operation", "transactionId", "index", "file",
                                           "invoiceNumber", "outcome",   "invoiceStatus"};
  session.out << rowsText(rows, kColumns);
}

void settle(Session& session, const JournalArguments& command) {
  // The note is built once, so the text handed to the journal and the text shown to the user have
  // the same name and time.
  const std::string note = "not taken, in the word of " + userName() + " at " + journalNow().text;
  const int settled = journal::settleNotTaken(journalOf(session), command.settleNumber, note);
  // Zero is refused as wrong usage, so that a mistyped number is not mistaken for a recorded
  // settlement.
  if (settled == 0) {
    throw UsageError("journal settle: no entry of " + codec::terminalText(command.settleNumber) +
                     " has an unknown outcome; nothing was changed");
  }
  if (session.form == OutputForm::Json) {
    return printJson(session, {{"invoiceNumber", command.settleNumber}, {"settled", settled}, {"note", note}});
  }
  session.out << codec::terminalText(command.settleNumber) << ": " << settled
              << (settled == 1 ? " entry" : " entries") << " settled as " << codec::terminalText(note) << "\n";
}

}  // namespace

void runJournal(Session& session, const ParsedArguments& arguments) {
  const JournalArguments command = journalArgumentsOf(arguments.positionals);
  if (command.settle) return settle(session, command);
  listJournal(session, command);
}

}  // namespace service
