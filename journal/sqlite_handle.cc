/*
 * Wraps the SQLite C calls so that error codes become JournalError and handles close themselves. A
 * caller opens a database, prepares a statement on it, binds its parameters, then steps and reads
 * columns while step returns true. The helpers borrow raw pointers and own nothing. The binders
 * and step find the connection through the statement, to fetch the error text.
 */
#include "journal/sqlite_handle.h"

#include <chrono>
#include <thread>

namespace journal {
namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  std::string message(what);
  message.append(": ").append(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  throw JournalError(message);
}

}  // namespace

Database openDatabase(const std::string& path, Missing missing) {
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (missing == Missing::Create ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the code is looked at, because SQLite can hand back a handle even when opening
  // fails, and that handle holds the message and must still be closed.
  Database db(raw);
  if (code == SQLITE_CANTOPEN && missing == Missing::Leave) return nullptr;
  if (code != SQLITE_OK) {
    std::string what("the journal ");
    fail(db.get(), what.append(path).append(" cannot be opened"));
  }
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

void execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "the journal");
}

void executeWaiting(sqlite3* db, const char* sql, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return;
    // Extended result codes are on, so the low byte is compared: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF
    // is 5, SQLITE_BUSY. The deadline is looked at only after a try, so zero patience still gives
    // one.
    if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) fail(db, "the journal");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    fail(db, "the journal");
  }
  return Statement(raw);
}

void bind(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(sqlite3_db_handle(statement), "the journal");
  }
}

void bind(sqlite3_stmt* statement, int index, long long number) {
  if (sqlite3_bind_int64(statement, index, number) != SQLITE_OK) fail(sqlite3_db_handle(statement), "the journal");
}

void bindNull(sqlite3_stmt* statement, int index) {
  if (sqlite3_bind_null(statement, index) != SQLITE_OK) fail(sqlite3_db_handle(statement), "the journal");
}

bool step(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(statement), "the journal");
}

std::string columnText(sqlite3_stmt* statement, int column) {
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count.
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  return std::string(reinterpret_cast<const char*>(text), length);
}

long long columnNumber(sqlite3_stmt* statement, int column) { return sqlite3_column_int64(statement, column); }

bool columnIsNull(sqlite3_stmt* statement, int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  execute(db_, "COMMIT");
  // Cleared only after COMMIT succeeded: if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace journal
