/*
 * Stands between the commands and the journal file: it finds and opens the journal, turns invoices
 * into journal items, explains what blocks a request, and writes outcomes, statuses and search
 * results back. The Session carries the shared state, namely the journal once opened, the output
 * streams and an exit code combined through graver. A journal that cannot be opened refuses the
 * run with "nothing was sent", so a sending command must call journalOf before its request leaves.
 * Failures while recording an answer are told instead, and the command goes on.
 */
#include "service/reporting_journal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>

#include "codec/control_characters.h"
#include "platform/local_file.h"
#include "state/run_refusal.h"
#include "transport/extract_between.h"

namespace service {
namespace {

constexpr const char* kDefaultJournalName = "invoice-service.journal";
// A search rules a request out only when its window covers the request's
// time from a minute before (the two clocks' difference) to five minutes
// after (a request still on its way, or processed late).
constexpr std::chrono::minutes kBefore{1};
// findCommandFor puts the same two margins around a request, so that the command it prints
// searches enough to settle the entry.
constexpr std::chrono::minutes kAfter{5};
// The part of a window after the search began that still counts: a
// transaction the service dated a little ahead of this clock.
constexpr std::chrono::seconds kClockAllowance{60};

std::string shown(std::string_view text) { return codec::terminalText(text); }

// The unit journalNow stores too, so window ends and request times can be compared as numbers.
long long millisecondsOf(Moment moment) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

// A number as the user can type it again: quoted when it holds blanks.
std::string argument(const std::string& number) {
  const std::string text = shown(number);
  // A/12 is returned as it is; A 12 comes back in double quotes, so that a shell passes it as one
  // argument.
  if (text.find_first_of(" \t\"'") == std::string::npos) return text;
  std::string quoted("\"");
  return quoted.append(text).append("\"");
}

// With Missing::Leave the result is empty when there is no file. Only a JournalError becomes a
// refusal; other exceptions pass through.
std::optional<journal::Journal> openOrRefuse(const std::string& path, journal::Missing missing) {
  try {
    return missing == journal::Missing::Create ? journal::openJournal(path) : journal::openExistingJournal(path);
  } catch (const journal::JournalError& failure) {
    throw RunRefusal(std::string(failure.what()) + "; nothing was sent");
  }
}

// The search must have been complete, because a number without a sighting is taken as absent from
// the window.
void recordSearchIn(Session& session, const std::vector<std::string>& numbers,
                    const std::vector<requests::Sighting>& found, const Window<Moment>& window, Moment searchedAt) {
  journal::Journal* journal = existingJournalOf(session);
  if (journal == nullptr) return;
  // A search cannot speak for time after it began. Begun at 10:00:00 with a window to 23:59:59, it
  // covers up to 10:01:00; a window ending at 09:30:00 keeps that end.
  const Moment coveredTo = std::min(window.to, searchedAt + kClockAllowance);
  const std::string note = "find at " + utcText(searchedAt) + ", window " + utcText(window.from) + " to " +
                           utcText(coveredTo);
  // An aborted sighting settles an unknown entry only where no other does.
  std::vector<const requests::Sighting*> sightings;
  for (const requests::Sighting& s : found) sightings.push_back(&s);
  // Sightings ABORTED, DONE are thus recorded as DONE, ABORTED; within each group the order found
  // is kept.
  std::stable_partition(sightings.begin(), sightings.end(),
                        [](const requests::Sighting* s) { return s->invoiceStatus != "ABORTED"; });
  for (const std::string& number : numbers) {
    bool seen = false;
    for (const requests::Sighting* s : sightings) {
      if (s->invoiceNumber != number) continue;
      seen = true;
      journal::recordFound(*journal, number, s->transactionId, s->index, s->invoiceStatus, note);
    }
    // A request sent at 10:00:00 needs cover from 09:59:00 to 10:05:00. A search begun at 10:03:00
    // covers only up to 10:04:00, so it leaves that entry unknown.
    if (!seen) journal::recordNotFound(*journal, number, millisecondsOf(window.from), millisecondsOf(coveredTo), note);
  }
}

void tellNotRecorded(Session& session, const std::exception& failure) {
  session.err << "invoice-service: the journal could not record what the service said (" << shown(failure.what())
              << ")\n";
  session.exitCode = graver(session.exitCode, ExitCode::Failure);
}

}  // namespace

// Keeps the messages' order and repeated codes: A, B, A gives "A,B,A". No messages give an empty
// string.
std::string validationCodesOf(const requests::ProcessingResult& result) {
  std::string codes;
  for (const requests::ValidationMessage& message : result.messages) {
    if (!codes.empty()) codes += ",";
    codes += message.code;
  }
  return codes;
}

std::string journalPathOf(const std::string& configPath, const RunState& config) {
  // Paths stay UTF-8 text (SQLite takes them so on every platform); only
  // whether the name is absolute is asked of the path type.
  const std::string& named = config.journalPath.empty() ? std::string(kDefaultJournalName) : config.journalPath;
  // A relative name does not depend on the working directory: books.journal with
  // /srv/inv/config.ini gives /srv/inv/books.journal.
  if (std::filesystem::path(named).is_absolute()) return named;
  return platform::directoryOf(configPath) + "/" + named;
}

journal::Journal& journalOf(Session& session) {
  if (!session.journal) {
    session.journal = openOrRefuse(journalPathOf(session.configPath, configOf(session)), journal::Missing::Create);
  }
  return *session.journal;
}

// A missing file is not remembered, so the next call looks again.
journal::Journal* existingJournalOf(Session& session) {
  if (!session.journal) {
    session.journal = openOrRefuse(journalPathOf(session.configPath, configOf(session)), journal::Missing::Leave);
  }
  return session.journal ? &*session.journal : nullptr;
}

// Both forms come from one clock reading and cannot disagree; the text drops the fraction, which
// the milliseconds keep.
journal::Moment journalNow() {
  const auto now = std::chrono::system_clock::now();
  const Moment seconds = std::chrono::floor<std::chrono::seconds>(now);
  return {std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), utcText(seconds)};
}

// Order and count must match the invoices: Blocked::item is an index into this list.
std::vector<journal::JournalItem> journalItemsOf(std::span<const requests::CheckedInvoice> invoices) {
  std::vector<journal::JournalItem> items;
  items.reserve(invoices.size());
  for (const requests::CheckedInvoice& invoice : invoices) {
    items.push_back({invoice.file, invoice.supplierTaxNumber, invoice.number, requests::operationName(invoice.operation),
                     invoice.fingerprint});
  }
  return items;
}

std::string findCommandFor(const std::string& number, const std::string& sentAt) {
  std::string command = "invoice-service find " + argument(number);
  const std::optional<Moment> sent = momentOf(sentAt, RangeEnd::Start);
  // Without a readable time the command names no window, which leaves find to its default.
  if (!sent) return command;
  // The window ends on the second after: the request went out within its second.
  const Moment to = *sent + kAfter + std::chrono::seconds(1);
  // Sent at 10:00:00, the request gives a window from 09:59:00 to 10:05:01.
  return command.append(" --from ").append(utcText(*sent - kBefore)).append(" --to ").append(utcText(to));
}

// A plain text search, so the request must write the element with exactly this prefix.
std::string requestIdOf(const std::string& request) {
  return transport::ExtractBetween(request, "<common:requestId>", "</common:requestId>");
}

void recordOutcome(Session& session, const std::function<void(journal::Journal&)>& write) {
  try {
    // Exceptions of the callback end in the catch below, so the caller can still report the
    // answer.
    write(journalOf(session));
  } catch (const std::exception& failure) {
    session.err << "invoice-service: the journal could not record the answer (" << shown(failure.what())
                << "): its entry stays unknown\n";
    session.exitCode = graver(session.exitCode, ExitCode::Failure);
  }
}

Json blockedJson(std::span<const journal::JournalItem> items, const std::vector<journal::Blocked>& blocked) {
  Json rows = Json::array();
  for (const journal::Blocked& block : blocked) {
    const journal::JournalItem& item = items[block.item];
    Json row = {{"file", item.file},
                {"invoiceNumber", item.invoiceNumber},
                {"operation", item.operation},
                {"sentAt", block.prior.sentAt}};
    // Any standing other than Unknown is reported as taken, here and in tellBlocked, so `blocked`
    // may hold only these two kinds.
    if (block.prior.standing == journal::Standing::Unknown) {
      row["outcome"] = "unknown";
      row["find"] = findCommandFor(item.invoiceNumber, block.prior.sentAt);
    } else {
      row["outcome"] = "taken";
      row["transactionId"] = block.prior.transactionId;
      row["index"] = block.prior.index;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void tellBlocked(Session& session, std::span<const journal::JournalItem> items,
                 const std::vector<journal::Blocked>& blocked) {
  // Puts what was already printed ahead of the messages when both streams share a terminal.
  session.out.flush();
  bool unknown = false;
  for (const journal::Blocked& block : blocked) {
    const journal::JournalItem& item = items[block.item];
    const std::string what = (item.file.empty() ? std::string() : shown(item.file) + ": ") + item.operation + " " +
                             shown(item.invoiceNumber);
    if (block.prior.standing == journal::Standing::Unknown) {
      unknown = true;
      session.err << "invoice-service: " << what << ": the request of " << shown(block.prior.sentAt)
                  << " carried it and its outcome is unknown: the service may have taken it; nothing was sent.\n"
                  << "  Check with the service (a few minutes after that request): "
                  << findCommandFor(item.invoiceNumber, block.prior.sentAt) << "\n";
    } else {
      session.err << "invoice-service: " << what << ": taken already, in transaction "
                  << shown(block.prior.transactionId) << " at index " << block.prior.index
                  << "; nothing was sent (--again reports it anyway)\n";
    }
  }
  // One unknown outcome decides the status however many others were taken, since only a search can
  // settle it.
  session.exitCode = graver(session.exitCode, unknown ? ExitCode::OutcomeUnknown : ExitCode::ServiceError);
}

void recordStatuses(Session& session, const std::string& transactionId, const requests::TransactionStatus& status) {
  if (!status.ok) return;
  try {
    journal::Journal* journal = existingJournalOf(session);
    if (journal == nullptr) return;
    // A failure at one result ends the loop; the results after it are not recorded.
    for (const requests::ProcessingResult& result : status.results) {
      journal::recordStatus(*journal, transactionId, result.index, result.invoiceStatus, validationCodesOf(result));
    }
  } catch (const std::exception& failure) {
    tellNotRecorded(session, failure);
  }
}

void recordSearch(Session& session, const std::vector<std::string>& numbers,
                  const std::vector<requests::Sighting>& found, const Window<Moment>& window, Moment searchedAt) {
  try {
    // When this throws, the numbers not yet reached keep their entries as they were, and the
    // command can still print what it found.
    recordSearchIn(session, numbers, found, window, searchedAt);
  } catch (const std::exception& failure) {
    tellNotRecorded(session, failure);
  }
}

}  // namespace service
