#pragma once
#include <chrono>
// Owners of SQLite's handles and the few calls the journal makes through
// them. A failure throws JournalError with SQLite's own message.
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace journal {

class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Whether opening makes a file that is not there.
enum class Missing { Create, Leave };

// Opens the database file (a UTF-8 path); throws JournalError naming it.
// With Missing::Leave, a file that is not there gives a null Database.
Database openDatabase(const std::string& path, Missing missing);

// Runs SQL that returns no rows.
void execute(sqlite3* db, const char* sql);

// The same for a statement that SQLite answers "busy" without waiting, as
// the switch to WAL does while another run opens the same new file: tried
// again every 10 ms for up to `patience`.
void executeWaiting(sqlite3* db, const char* sql, std::chrono::milliseconds patience);

// A statement of one SQL text, its parameters bound in order from 1.
Statement prepare(sqlite3* db, std::string_view sql);

void bind(sqlite3_stmt* statement, int index, std::string_view text);
void bind(sqlite3_stmt* statement, int index, long long number);
void bindNull(sqlite3_stmt* statement, int index);

// Steps once: true for a row, false when done.
bool step(sqlite3_stmt* statement);

// A column's text (empty for NULL) or number (0 for NULL).
std::string columnText(sqlite3_stmt* statement, int column);
long long columnNumber(sqlite3_stmt* statement, int column);
bool columnIsNull(sqlite3_stmt* statement, int column);

// BEGIN IMMEDIATE on construction (the write lock taken at once, so that two
// runs take turns under the busy timeout instead of failing on an upgrade);
// COMMIT by commit(); ROLLBACK when left without it.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db);
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction();
  void commit();

 private:
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace journal
