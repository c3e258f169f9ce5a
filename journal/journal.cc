/*
 * Keeps a SQLite record of the requests sent and the invoices in them, so that a run can tell
 * whether an invoice was already sent. recordUnlessBlocked checks the earlier records and stores
 * the new request as 'sending'; the row id it returns is what the functions recording the
 * request's outcome take. Status answers, searches and settlements later update the items, found
 * by transaction or invoice number. Whether an item blocks a new sending is not stored but worked
 * out from both tables by the two conditions UNKNOWN_ITEM and TAKEN_ITEM, so a change to what any
 * function writes must be checked against them.
 */
#include "journal/journal.h"

namespace journal {
namespace {

// How long a run waits for another that holds the journal's write lock.
constexpr int kBusyTimeoutMilliseconds = 60000;

// A request starts as 'sending' by default, and the CHECK refuses an outcome outside the list, so
// a new outcome needs a schema change. item_invoice serves the search for earlier sendings,
// item_transaction the recording of a status.
constexpr const char* kSchema = R"sql(
CREATE TABLE request(
  id INTEGER PRIMARY KEY,
  sent_ms INTEGER NOT NULL,
  sent_at TEXT NOT NULL,
  operation TEXT NOT NULL,
  request_id TEXT NOT NULL,
  outcome TEXT NOT NULL DEFAULT 'sending' CHECK (outcome IN ('sending', 'taken', 'unknown', 'refused', 'not sent')),
  transaction_id TEXT,
  error_code TEXT
);
CREATE TABLE item(
  request INTEGER NOT NULL REFERENCES request(id),
  idx INTEGER NOT NULL,
  file TEXT NOT NULL,
  supplier_tax_number TEXT NOT NULL,
  invoice_number TEXT NOT NULL,
  operation TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  transaction_id TEXT,
  tx_index INTEGER,
  invoice_status TEXT,
  codes TEXT,
  not_taken INTEGER NOT NULL DEFAULT 0,
  settled TEXT,
  PRIMARY KEY(request, idx)
);
CREATE INDEX item_invoice ON item(invoice_number, supplier_tax_number, operation);
CREATE INDEX item_transaction ON item(transaction_id, tx_index);
)sql";

// An item whose request left (or may have) and of which nothing settled
// whether the service took it. A request still 'sending' is one whose
// answer was never recorded: the program was stopped after the journal
// was written, before or while the request left.
#define UNKNOWN_ITEM \
  "(i.transaction_id IS NULL AND i.not_taken = 0 AND r.outcome IN ('sending', 'unknown'))"
// COALESCE matters: a NULL status compared with 'ABORTED' gives NULL, which would drop items whose
// status is not recorded yet. An aborted item matches neither condition and so no longer blocks a
// new sending. Both conditions need the aliases i for item and r for request in the query around
// them.
#define TAKEN_ITEM "(i.transaction_id IS NOT NULL AND COALESCE(i.invoice_status, '') <> 'ABORTED')"

// SQLite reports 0 for a database whose version was never set, which here means that the schema is
// still to be made.
int userVersion(sqlite3* db) {
  const Statement statement = prepare(db, "PRAGMA user_version");
  return step(statement.get()) ? static_cast<int>(columnNumber(statement.get(), 0)) : 0;
}

// The version is read again inside the transaction, since another run may have made the schema
// after openJournalAs looked; creating the tables a second time would fail. Tables and version
// number are committed together, so no run finds one without the other.
void createSchema(sqlite3* db) {
  WriteTransaction transaction(db);
  if (userVersion(db) == 0) {
    execute(db, kSchema);
    execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  }
  transaction.commit();
}

// Counts the rows of the connection's latest completed change, so it must be called right after
// the update it is meant for.
int changes(sqlite3* db) { return sqlite3_changes(db); }

std::optional<Journal> openJournalAs(const std::string& path, Missing missing) {
  Journal journal{openDatabase(path, missing)};
  if (!journal.db) return std::nullopt;
  sqlite3* db = journal.db.get();
  // Set before the first query, so that reading the version waits for a lock too.
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  // A file of a later schema is left as it is: that program may upgrade it.
  const auto refuseLater = [&](int version) {
    if (version <= kSchemaVersion) return;
    throw JournalError("the journal " + path + " has schema version " + std::to_string(version) +
                       ", made by a later invoice-service (this one reads version " + std::to_string(kSchemaVersion) +
                       ")");
  };
  // Ahead of the switch to WAL, which would already change the file.
  refuseLater(userVersion(db));
  // Switching a new file to WAL takes its exclusive lock at once or fails
  // "busy", without the busy timeout: two runs opening a new journal at
  // once take turns here too.
  executeWaiting(db, "PRAGMA journal_mode = WAL", std::chrono::milliseconds(kBusyTimeoutMilliseconds));
  // Committed means on the disk: a request is recorded before it leaves.
  execute(db, "PRAGMA synchronous = FULL");
  // SQLite leaves foreign keys unenforced unless each connection asks for them, and ignores this
  // setting inside a transaction, so it comes before createSchema.
  execute(db, "PRAGMA foreign_keys = ON");
  if (userVersion(db) == 0) createSchema(db);
  refuseLater(userVersion(db));  // made by another run meanwhile
  return journal;
}

}  // namespace

// The result is dereferenced unchecked, so openDatabase must give a database or throw when asked
// to create a missing one.
Journal openJournal(const std::string& path) { return *openJournalAs(path, Missing::Create); }

std::optional<Journal> openExistingJournal(const std::string& path) { return openJournalAs(path, Missing::Leave); }

namespace {

// Picks the one earlier sending that matters most: an unknown one before a taken one, then the
// newest. An invoice unknown in request 5 and taken in request 7 is reported as unknown from
// request 5. Items that were refused, not sent, settled as not taken or aborted are passed over.
Statement priorQuery(sqlite3* db) {
  return prepare(db,
                 "SELECT r.sent_at, i.transaction_id, i.tx_index, " UNKNOWN_ITEM " AS unknown"
                 " FROM item i JOIN request r ON r.id = i.request"
                 " WHERE i.invoice_number = ?1 AND i.supplier_tax_number = ?2 AND i.operation = ?3"
                 " AND (" UNKNOWN_ITEM " OR " TAKEN_ITEM ")"
                 " ORDER BY unknown DESC, r.id DESC LIMIT 1");
}

Prior priorBy(sqlite3_stmt* statement, const JournalItem& item) {
  // SQLite refuses new bindings on a statement that has been stepped and not reset; this lets
  // blockedItems use one statement for all its items.
  sqlite3_reset(statement);
  bind(statement, 1, item.invoiceNumber);
  bind(statement, 2, item.supplierTaxNumber);
  bind(statement, 3, item.operation);
  Prior prior;
  if (!step(statement)) return prior;
  prior.sentAt = columnText(statement, 0);
  // An unknown item has no transaction to report: UNKNOWN_ITEM requires that column to be NULL.
  if (columnNumber(statement, 3) != 0) {
    prior.standing = Standing::Unknown;
    return prior;
  }
  prior.standing = Standing::Taken;
  prior.transactionId = columnText(statement, 1);
  prior.index = static_cast<long>(columnNumber(statement, 2));
  return prior;
}

}  // namespace

Prior priorOf(Journal& journal, const JournalItem& item) {
  const Statement statement = priorQuery(journal.db.get());
  return priorBy(statement.get(), item);
}

std::vector<Blocked> blockedItems(Journal& journal, std::span<const JournalItem> items, Again again) {
  std::vector<Blocked> blocked;
  const Statement statement = priorQuery(journal.db.get());
  for (std::size_t i = 0; i < items.size(); ++i) {
    Prior prior = priorBy(statement.get(), items[i]);
    // Again lifts the block only for an invoice known to be taken. One with an unknown outcome
    // stays blocked until it is settled.
    if (prior.standing == Standing::Unknown || (prior.standing == Standing::Taken && again == Again::No)) {
      blocked.push_back({i, std::move(prior)});
    }
  }
  return blocked;
}

// Check and insertion share one write transaction, so two runs cannot both find the same invoice
// free: the later one sees the earlier one's 'sending' row, which counts as unknown.
Recording recordUnlessBlocked(Journal& journal, const RequestHead& head, std::span<const JournalItem> items,
                              Again again) {
  sqlite3* db = journal.db.get();
  WriteTransaction transaction(db);
  Recording recording;
  recording.blocked = blockedItems(journal, items, again);
  // Nothing has been inserted at this point, so leaving without a commit loses nothing. The caller
  // must look at blocked before using request, which has not been set.
  if (!recording.blocked.empty()) return recording;
  {
    const Statement request =
        prepare(db, "INSERT INTO request(sent_ms, sent_at, operation, request_id) VALUES (?1, ?2, ?3, ?4)");
    bind(request.get(), 1, head.sentAt.milliseconds);
    bind(request.get(), 2, head.sentAt.text);
    bind(request.get(), 3, head.operation);
    bind(request.get(), 4, head.requestId);
    step(request.get());
  }
  // Read before the items are inserted, as each of those insertions changes the last row id.
  recording.request = sqlite3_last_insert_rowid(db);
  const Statement item = prepare(db,
                                 "INSERT INTO item(request, idx, file, supplier_tax_number, invoice_number, operation,"
                                 " sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (std::size_t i = 0; i < items.size(); ++i) {
    sqlite3_reset(item.get());
    bind(item.get(), 1, recording.request);
    // Stored from 1, while the positions in blocked count from 0: items[0] gets idx 1.
    bind(item.get(), 2, static_cast<long long>(i + 1));
    bind(item.get(), 3, items[i].file);
    bind(item.get(), 4, items[i].supplierTaxNumber);
    bind(item.get(), 5, items[i].invoiceNumber);
    bind(item.get(), 6, items[i].operation);
    bind(item.get(), 7, items[i].sha256);
    step(item.get());
  }
  transaction.commit();
  return recording;
}

// Items take their place in the request as their transaction index, so three items get 1, 2 and 3.
// Both updates must be committed together: with the request 'taken' but its items lacking a
// transaction ID, the items would match neither condition and could be sent again.
void recordTaken(Journal& journal, long long request, std::string_view transactionId) {
  sqlite3* db = journal.db.get();
  WriteTransaction transaction(db);
  const Statement head = prepare(db, "UPDATE request SET outcome = 'taken', transaction_id = ?2 WHERE id = ?1");
  bind(head.get(), 1, request);
  bind(head.get(), 2, transactionId);
  step(head.get());
  const Statement items = prepare(db, "UPDATE item SET transaction_id = ?2, tx_index = idx WHERE request = ?1");
  bind(items.get(), 1, request);
  bind(items.get(), 2, transactionId);
  step(items.get());
  transaction.commit();
}

// The items stay untouched and go on blocking, since UNKNOWN_ITEM treats 'unknown' like 'sending'.
void recordUnknown(Journal& journal, long long request) {
  const Statement head = prepare(journal.db.get(), "UPDATE request SET outcome = 'unknown' WHERE id = ?1");
  bind(head.get(), 1, request);
  step(head.get());
}

// Changing the request alone frees its items: with this outcome they no longer match UNKNOWN_ITEM.
void recordRefused(Journal& journal, long long request, std::string_view errorCode) {
  const Statement head =
      prepare(journal.db.get(), "UPDATE request SET outcome = 'refused', error_code = ?2 WHERE id = ?1");
  bind(head.get(), 1, request);
  bind(head.get(), 2, errorCode);
  step(head.get());
}

// The journal's own row id finds the request, so replacing its request ID does not break the link
// to its items.
void recordRequestId(Journal& journal, long long request, std::string_view requestId) {
  const Statement head = prepare(journal.db.get(), "UPDATE request SET request_id = ?2 WHERE id = ?1");
  bind(head.get(), 1, request);
  bind(head.get(), 2, requestId);
  step(head.get());
}

// Frees the items for another sending as a refusal does, but without an error code.
void recordNotSent(Journal& journal, long long request) {
  const Statement head = prepare(journal.db.get(), "UPDATE request SET outcome = 'not sent' WHERE id = ?1");
  bind(head.get(), 1, request);
  step(head.get());
}

// The index counts from 1, as recordTaken stores it. A pair that the journal does not hold changes
// nothing, without an error. Recording 'ABORTED' here is what ends an item's block.
void recordStatus(Journal& journal, std::string_view transactionId, long index, std::string_view invoiceStatus,
                  std::string_view codes) {
  const Statement statement = prepare(journal.db.get(),
                                      "UPDATE item SET invoice_status = ?3, codes = ?4"
                                      " WHERE transaction_id = ?1 AND tx_index = ?2");
  bind(statement.get(), 1, transactionId);
  bind(statement.get(), 2, static_cast<long long>(index));
  bind(statement.get(), 3, invoiceStatus);
  bind(statement.get(), 4, codes);
  step(statement.get());
}

// The first update gives the found transaction to the unknown items of this number; the second
// refreshes the status of items that already carried that transaction, and repeats it harmlessly
// for those just settled. Only the first writes the note. Matching goes by invoice number, without
// supplier or operation.
void recordFound(Journal& journal, std::string_view number, std::string_view transactionId, long index,
                 std::string_view invoiceStatus, std::string_view note) {
  sqlite3* db = journal.db.get();
  WriteTransaction transaction(db);
  const Statement settle = prepare(db,
                                   "UPDATE item AS i SET transaction_id = ?2, tx_index = ?3, invoice_status = ?4,"
                                   " settled = ?5 FROM request AS r WHERE r.id = i.request AND i.invoice_number = ?1"
                                   " AND " UNKNOWN_ITEM);
  bind(settle.get(), 1, number);
  bind(settle.get(), 2, transactionId);
  bind(settle.get(), 3, static_cast<long long>(index));
  bind(settle.get(), 4, invoiceStatus);
  bind(settle.get(), 5, note);
  step(settle.get());
  const Statement status = prepare(db,
                                   "UPDATE item SET invoice_status = ?4"
                                   " WHERE invoice_number = ?1 AND transaction_id = ?2 AND tx_index = ?3");
  bind(status.get(), 1, number);
  bind(status.get(), 2, transactionId);
  bind(status.get(), 3, static_cast<long long>(index));
  bind(status.get(), 4, invoiceStatus);
  step(status.get());
  transaction.commit();
}

// Settles an unknown item only if the searched period covers its sending time with a margin of one
// minute before and five minutes after. For a request sent at 1000000, the search must start at
// 940000 or earlier and reach 1300000 or later; otherwise the item stays unknown. Returns how many
// items were settled, so repeating the call gives 0.
int recordNotFound(Journal& journal, std::string_view number, long long fromMilliseconds, long long toMilliseconds,
                   std::string_view note) {
  sqlite3* db = journal.db.get();
  const Statement settle = prepare(db,
                                   "UPDATE item AS i SET not_taken = 1, settled = ?4 FROM request AS r"
                                   " WHERE r.id = i.request AND i.invoice_number = ?1 AND " UNKNOWN_ITEM
                                   " AND r.sent_ms - 60000 >= ?2 AND r.sent_ms + 300000 <= ?3");
  bind(settle.get(), 1, number);
  bind(settle.get(), 2, fromMilliseconds);
  bind(settle.get(), 3, toMilliseconds);
  bind(settle.get(), 4, note);
  step(settle.get());
  return changes(db);
}

// Unlike recordNotFound, this asks for no searched period: it settles the unknown items of the
// number whenever they were sent. Items with a transaction ID are left alone.
int settleNotTaken(Journal& journal, std::string_view number, std::string_view note) {
  sqlite3* db = journal.db.get();
  const Statement settle = prepare(db,
                                   "UPDATE item AS i SET not_taken = 1, settled = ?2 FROM request AS r"
                                   " WHERE r.id = i.request AND i.invoice_number = ?1 AND " UNKNOWN_ITEM);
  bind(settle.get(), 1, number);
  bind(settle.get(), 2, note);
  step(settle.get());
  return changes(db);
}

// A filter that is not given is bound as NULL, which makes its condition true for each row; the
// start time itself is included. In the CASE, what is known of the item goes before its request's
// outcome, so an item found by a later search reads 'taken' though its request is still 'unknown'.
// An aborted item reads 'taken' too, with its status beside it, and 'sending' reads 'unknown'.
std::vector<Entry> entries(Journal& journal, std::optional<long long> sinceMilliseconds,
                           std::optional<std::string> number) {
  const Statement statement = prepare(
      journal.db.get(),
      "SELECT r.sent_at, r.operation, r.request_id, COALESCE(i.transaction_id, r.transaction_id), i.tx_index, i.idx,"
      " i.file, i.supplier_tax_number, i.invoice_number, i.operation, i.sha256,"
      " CASE WHEN i.transaction_id IS NOT NULL THEN 'taken' WHEN i.not_taken <> 0 THEN 'not taken'"
      " WHEN r.outcome IN ('refused', 'not sent') THEN r.outcome ELSE 'unknown' END,"
      " r.error_code, i.invoice_status, i.codes, i.settled"
      " FROM item i JOIN request r ON r.id = i.request"
      " WHERE (?1 IS NULL OR r.sent_ms >= ?1) AND (?2 IS NULL OR i.invoice_number = ?2)"
      " ORDER BY r.id, i.idx");
  if (sinceMilliseconds) {
    bind(statement.get(), 1, *sinceMilliseconds);
  } else {
    bindNull(statement.get(), 1);
  }
  if (number) {
    bind(statement.get(), 2, *number);
  } else {
    bindNull(statement.get(), 2);
  }
  std::vector<Entry> rows;
  sqlite3_stmt* s = statement.get();
  while (step(s)) {
    Entry entry;
    // Column numbers follow the order of the SELECT list, so a column added in its middle shifts
    // those after it.
    entry.sentAt = columnText(s, 0);
    entry.requestOperation = columnText(s, 1);
    entry.requestId = columnText(s, 2);
    entry.transactionId = columnText(s, 3);
    // Until a transaction index is recorded, the item's place in the request stands in for it.
    entry.index = static_cast<long>(columnIsNull(s, 4) ? columnNumber(s, 5) : columnNumber(s, 4));
    entry.file = columnText(s, 6);
    entry.supplierTaxNumber = columnText(s, 7);
    entry.invoiceNumber = columnText(s, 8);
    entry.operation = columnText(s, 9);
    entry.sha256 = columnText(s, 10);
    entry.outcome = columnText(s, 11);
    entry.errorCode = columnText(s, 12);
    entry.invoiceStatus = columnText(s, 13);
    entry.codes = columnText(s, 14);
    entry.settled = columnText(s, 15);
    rows.push_back(std::move(entry));
  }
  return rows;
}

}  // namespace journal
