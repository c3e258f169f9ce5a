#pragma once
// The journal as invoice-service's commands use it: where it lives, the
// items a submission or annulment carries, what blocks a new request and
// how that is told, and the statuses and search results recorded.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "requests/batch_invoice.h"
#include "requests/lost_transaction_search.h"
#include "service/query_range.h"
#include "service/session.h"

namespace service {

// The journal's file: config.ini's [SERVICE] JOURNAL (a relative name taken
// beside config.ini), or invoice-service.journal beside config.ini.
std::string journalPathOf(const std::string& configPath, const RunState& config);

// The session's journal, opened (and made) on first use. Throws RunRefusal
// when it cannot be.
journal::Journal& journalOf(Session& session);

// The session's journal when its file exists; null otherwise (a query
// makes no journal).
journal::Journal* existingJournalOf(Session& session);

// Now, as the journal keeps it.
journal::Moment journalNow();

// The journal's items of the invoices, in their order: file, supplier's
// tax number, number, operation and SHA-256 of each as sent.
std::vector<journal::JournalItem> journalItemsOf(std::span<const requests::CheckedInvoice> invoices);

// The find command that settles an unknown entry: the number, from a
// minute before the earlier request to five minutes after it.
std::string findCommandFor(const std::string& number, const std::string& sentAt);

// The request ID of a request built for sending.
std::string requestIdOf(const std::string& request);

// Writes an outcome to the journal; a failure to write it is told on
// standard error and sets the exit code, and never hides what the answer
// brought (the entry then stays unknown, which blocks, never repeats).
void recordOutcome(Session& session, const std::function<void(journal::Journal&)>& write);

// The blocked items in JSON: file, invoiceNumber, operation, outcome
// ("unknown" or "taken"), the earlier request's time, and the transaction
// and index or the find command.
Json blockedJson(std::span<const journal::JournalItem> items, const std::vector<journal::Blocked>& blocked);

// Tells, on standard error, each blocked item and what to do, and sets the
// exit code: 4 when an earlier outcome is unknown, 1 when only "taken"
// blocks. Nothing was sent.
void tellBlocked(Session& session, std::span<const journal::JournalItem> items,
                 const std::vector<journal::Blocked>& blocked);

// The codes of the result's validation messages, joined by commas.
std::string validationCodesOf(const requests::ProcessingResult& result);

// Records each index's status of an OK status answer of the transaction.
void recordStatuses(Session& session, const std::string& transactionId, const requests::TransactionStatus& status);

// Records what a complete search of the window, started at `searchedAt`,
// found of the numbers, and settles as not taken the unknown entries it
// rules out.
void recordSearch(Session& session, const std::vector<std::string>& numbers,
                  const std::vector<requests::Sighting>& found, const Window<Moment>& window, Moment searchedAt);

}  // namespace service
