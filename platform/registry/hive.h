// SPDX-License-Identifier: GPL-3.0-or-later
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
//
// A hive that can be read but not opened for writing (a full disk, a read-only folder or file)
// is served by a read-only connection, so that the stored settings are still there. A call that
// is about to change the hive passes for_write: on such a connection it tries the ordinary open
// again (space may have been freed) and answers null with the reason when it still fails. Call
// it where no Statement is alive, as it may replace the connection.
sqlite3* Connection(LONG* error, bool for_write = false);

// The calls made while the process holds a key handle open (HKEY_CURRENT_USER aside) are one
// transaction: reads see one state of the hive, and changes are committed together when the last
// handle is closed, so that a save of many values lands whole or not at all. The write lock is
// taken at the first change. After a failure of the store inside it, everything it changed is
// rolled back and its later changes fail with the same error. Calls made with no handle open are
// each their own transaction. EndHeldTransaction is called by RegCloseKey as the last handle
// goes; it answers the error that undid the changes (and has said so on stderr), or success.
LONG EndHeldTransaction();

// Changes whenever what this connection sees of the hive may have changed: a change by this
// process, a rollback, another process's commit, another file. Cached enumerations compare it.
struct HiveVersion {
  uint64_t connection = 0;
  uint64_t changes = 0;
  int64_t others = 0;
  bool operator==(const HiveVersion&) const = default;
};
int CurrentVersion(sqlite3* db, HiveVersion* version);

// The platform error for an SQLite result; corruption found in mid-use is reported once.
LONG ErrorFromSqlite(int result);

// A cached prepared statement, reset and unbound when the scope ends. The cache is keyed by the
// text's address: sql must be a string literal.
class Statement {
 public:
  // control: a statement that begins or ends a transaction itself (see Exec).
  Statement(sqlite3* db, const char* sql, bool control = false);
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
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_result_ = SQLITE_OK;
  bool control_ = false;
};

// One statement without results (BEGIN IMMEDIATE, COMMIT, ROLLBACK) through the same wrapper,
// outside the grouping of the held-key transaction.
int Exec(sqlite3* db, const char* sql);

// A write of several statements: its own transaction, or a savepoint inside a caller's
// transaction. EndWrite commits when result is SQLITE_OK and rolls back otherwise; it answers the
// final result.
int BeginWrite(sqlite3* db);
int EndWrite(sqlite3* db, int result);

// The letter-case-blind form of a name under which keys and values are found.
std::u16string FoldName(const std::u16string& name);

}  // namespace alvora::registry
