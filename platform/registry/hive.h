// Inside platform/registry: the process's one SQLite connection to the hive file and the thin
// wrapper every statement goes through (so tests can inject a full disk or a busy hive).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <sqlite3.h>

#include "platform/base/types.h"

namespace alvora::registry {

constexpr int64_t kRootKeyId = 1;  // HKEY_CURRENT_USER
constexpr size_t kMaxKeyNameUnits = 255;
constexpr size_t kMaxValueNameUnits = 16383;

// Every call holds this for its whole run: the connection and the handle table are shared by the
// process's threads.
std::mutex& HiveMutex();

// The connection to the current hive file, opened on first use and opened again when the file
// was replaced, removed or moved (XDG_CONFIG_HOME changed). Null when the hive cannot be used;
// *error then tells why (ERROR_REGISTRY_CORRUPT, ERROR_ACCESS_DENIED, ...) and one line on
// stderr has said so, once per process.
sqlite3* Connection(LONG* error);

// The platform error for an SQLite result; corruption found in mid-use is reported once.
LONG ErrorFromSqlite(int result);

// A cached prepared statement, reset and unbound when the scope ends. The cache is keyed by the
// text's address: sql must be a string literal.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return stmt_ != nullptr; }
  int PrepareResult() const { return prepare_result_; }
  void BindId(int index, int64_t id);
  void BindText(int index, const std::u16string& text);
  void BindBlob(int index, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error; a write fails with the injected fault while one is set.
  int Step();
  int64_t ColumnId(int index);
  std::u16string ColumnText(int index);
  const void* ColumnBlob(int index);
  size_t ColumnBytes(int index);

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_result_ = SQLITE_OK;
};

// One statement without results (BEGIN IMMEDIATE, COMMIT, ROLLBACK) through the same wrapper.
int Exec(sqlite3* db, const char* sql);

// A write of several statements: its own transaction, or a savepoint inside a caller's
// transaction. EndWrite commits when result is SQLITE_OK and rolls back otherwise; it answers the
// final result.
int BeginWrite(sqlite3* db);
int EndWrite(sqlite3* db, int result);

// The letter-case-blind form of a name under which keys and values are found.
std::u16string FoldName(const std::u16string& name);

}  // namespace alvora::registry
