#pragma once
// The journal of what was reported: an SQLite file per taxpayer that keeps,
// for every submission and annulment request, what it carried (written and
// committed before the request leaves) and how it ended (written when its
// answer is read, or when a later search settles it). It is what keeps a
// retried command from reporting an invoice twice across runs: an invoice
// whose earlier request went unanswered, or that the service took, blocks
// a new request for it.
//
// Opened in WAL mode with a busy timeout, so that runs writing at once take
// turns; its schema's version is PRAGMA user_version.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/sqlite_handle.h"

namespace journal {

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 1;

struct Journal {
  Database db;
};

// Opens the journal file, creating it with the current schema; throws
// JournalError when it cannot be opened or was made by a later program.
Journal openJournal(const std::string& path);
// The same for a journal file that is there already; nothing otherwise.
std::optional<Journal> openExistingJournal(const std::string& path);

// One index of a request, as sent.
struct JournalItem {
  std::string file;               // empty for an annulment
  std::string supplierTaxNumber;  // 8 digits
  std::string invoiceNumber;      // or the annulment's reference
  std::string operation;          // CREATE, MODIFY, STORNO or ANNUL
  std::string sha256;             // of the invoice (or annulment) as sent
};

// A moment: milliseconds since 1970 (UTC) and its text as shown.
struct Moment {
  long long milliseconds = 0;
  std::string text;
};

struct RequestHead {
  Moment sentAt;
  std::string operation;  // manageInvoice, manageAnnulment
  std::string requestId;
};

// What an earlier request says of an invoice about to be sent.
enum class Standing {
  Free,     // never sent, refused by the service, ABORTED, or settled as not taken
  Unknown,  // sent, and whether the service took it is not known
  Taken,    // the service took it (a transaction ID) and did not abort it
};

struct Prior {
  Standing standing = Standing::Free;
  std::string sentAt;         // the earlier request's time
  std::string transactionId;  // Taken
  long index = 0;             // Taken
};

// Whether the "taken" rule is waived (the user's --again).
enum class Again { No, Yes };

// An item of a request that an earlier request blocks.
struct Blocked {
  std::size_t item = 0;
  Prior prior;
};

// The standing of the invoice (supplier, number, operation): Unknown when
// any earlier request for it is, else Taken when one is, else Free.
Prior priorOf(Journal& journal, const JournalItem& item);

// The items that earlier requests block: Unknown always, Taken unless
// `again` waives it.
std::vector<Blocked> blockedItems(Journal& journal, std::span<const JournalItem> items, Again again);

struct Recording {
  long long request = 0;  // the request's row, when recorded
  std::vector<Blocked> blocked;
};

// In one write transaction: checks the items as blockedItems does and,
// when none is blocked, records the request as being sent, committed
// before this returns. A request so recorded whose outcome is never
// written (the program was killed) stays Unknown.
Recording recordUnlessBlocked(Journal& journal, const RequestHead& head, std::span<const JournalItem> items,
                              Again again);

// The request's outcome, as its answer was read.
void recordTaken(Journal& journal, long long request, std::string_view transactionId);
void recordUnknown(Journal& journal, long long request);
void recordRefused(Journal& journal, long long request, std::string_view errorCode);
// The request's ID, where it is known only once the request is built.
void recordRequestId(Journal& journal, long long request, std::string_view requestId);
// The request did not leave after all (no connection was made).
void recordNotSent(Journal& journal, long long request);

// A status learned of one index: its invoiceStatus and validation codes.
void recordStatus(Journal& journal, std::string_view transactionId, long index, std::string_view invoiceStatus,
                  std::string_view codes);

// A complete search found the number at the transaction's index: the
// unknown items of that number are settled as taken there, and the status
// of the items recorded at that index is noted.
void recordFound(Journal& journal, std::string_view number, std::string_view transactionId, long index,
                 std::string_view invoiceStatus, std::string_view note);

// A complete search of the window did not find the number: its unknown
// items whose request was sent from a minute after the window's start to
// five minutes before its end are settled as not taken. Returns how many.
int recordNotFound(Journal& journal, std::string_view number, long long fromMilliseconds, long long toMilliseconds,
                   std::string_view note);

// The user's word that the number's unknown items were not taken.
// Returns how many were settled.
int settleNotTaken(Journal& journal, std::string_view number, std::string_view note);

// One index of a request, as the audit trail shows it.
struct Entry {
  std::string sentAt;
  std::string requestOperation;
  std::string requestId;
  std::string transactionId;
  long index = 0;
  std::string file;
  std::string supplierTaxNumber;
  std::string invoiceNumber;
  std::string operation;
  std::string sha256;
  std::string outcome;  // taken, unknown, refused, not sent, not taken
  std::string errorCode;
  std::string invoiceStatus;
  std::string codes;
  std::string settled;
};

// The entries, oldest first: those sent at or after `since` (where given)
// of the number (where given).
std::vector<Entry> entries(Journal& journal, std::optional<long long> sinceMilliseconds,
                           std::optional<std::string> number);

}  // namespace journal
