#include "platform/registry/hive.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/store_faults.h"

namespace alvora {
namespace registry {
namespace {

// What identifies one hive file: a replacement (rename over it, restore from a backup) or a
// change in place gives another identity and so a fresh attempt.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};

  bool SameFile(const FileIdentity& other) const {
    return exists && other.exists && dev == other.dev && ino == other.ino;
  }
  bool SameContent(const FileIdentity& other) const {
    return SameFile(other) && size == other.size && mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec;
  }
};

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
  }
  return id;
}

struct HiveState {
  sqlite3* db = nullptr;
  std::string path;
  FileIdentity file;
  std::unordered_map<const char*, sqlite3_stmt*> statements;

  // The last file that could not be used, so that it is not retried (and reported) per call.
  std::string broken_path;
  FileIdentity broken_file;
  LONG broken_error = ERROR_SUCCESS;

  bool reported = false;
  bool in_transaction = false;  // a caller's transaction (RegistryTransaction) is open
  int busy_timeout_ms = 5000;
  RegistryFault fault = RegistryFault::kNone;
};

HiveState& State() {
  static HiveState* state = new HiveState();  // outlives every static that may still write
  return *state;
}

void ReportOnce(const std::string& path, const std::string& what) {
  HiveState& state = State();
  if (state.reported) return;
  state.reported = true;
  std::fprintf(stderr, "%s: registry file %s %s; settings are neither read nor saved\n",
               program_invocation_short_name, path.c_str(), what.c_str());
}

void CloseConnection() {
  HiveState& state = State();
  for (auto& entry : state.statements) sqlite3_finalize(entry.second);
  state.statements.clear();
  if (state.db) sqlite3_close_v2(state.db);
  state.db = nullptr;
  state.path.clear();
  state.file = FileIdentity();
}

// Closes the connection at exit, so that the last process folds the write-ahead log back.
struct CloseAtExit {
  ~CloseAtExit() {
    std::lock_guard<std::mutex> lock(HiveMutex());
    CloseConnection();
  }
} close_at_exit;

std::string Describe(int result, int saved_errno) {
  switch (result) {
    case SQLITE_NOTADB:
      return "is not a database";
    case SQLITE_CORRUPT:
      return "is damaged";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return std::string("cannot be opened for reading and writing (") +
             std::strerror(saved_errno ? saved_errno : EACCES) + ")";
    default:
      return std::string("cannot be used (") + sqlite3_errstr(result) + ")";
  }
}

LONG MapResult(int result) {
  switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, 0, 'HKEY_CURRENT_USER', '');"
    "PRAGMA user_version = 1;";

int QueryInt(sqlite3* db, const char* sql, int* value) {
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (result == SQLITE_OK) {
    result = sqlite3_step(stmt);
    if (result == SQLITE_ROW) {
      *value = sqlite3_column_int(stmt, 0);
      result = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return result;
}

// Sets the connection up and makes sure the file holds our tables. SQLITE_OK, an SQLite error,
// or -1 with *what filled for a database that is not a registry.
int Prepare(sqlite3* db, std::string* what) {
  sqlite3_busy_timeout(db, State().busy_timeout_ms);
  // WAL lets readers go on while another process writes; NORMAL syncs at checkpoints only, which
  // keeps every commit whole after a crash of the process (see docs/registry.md).
  // Turning a fresh file to WAL answers SQLITE_BUSY at once, without the busy handler, while
  // another process does the same; it is retried here within the busy timeout.
  int result = SQLITE_BUSY;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(State().busy_timeout_ms);
  for (;;) {
    result = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (result != SQLITE_OK) return result;
  result = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) return result;
  int version = 0;
  result = QueryInt(db, "PRAGMA user_version", &version);
  if (result != SQLITE_OK) return result;
  if (version == 1) return SQLITE_OK;
  if (version > 1) {
    *what = "was written by a newer version of the program";
    return -1;
  }
  int foreign = 0;
  result = QueryInt(db,
                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                    "('keys', 'vals', 'sqlite_sequence')",
                    &foreign);
  if (result != SQLITE_OK) return result;
  if (foreign) {
    *what = "is a database of something else";
    return -1;
  }
  result = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) return result;
  result = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) result = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

sqlite3* Fail(const std::string& path, const FileIdentity& file, LONG error,
              const std::string& what, LONG* error_out) {
  HiveState& state = State();
  state.broken_path = path;
  state.broken_file = file;
  state.broken_error = error;
  ReportOnce(path, what);
  *error_out = error;
  return nullptr;
}

}  // namespace

std::mutex& HiveMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

sqlite3* Connection(LONG* error) {
  HiveState& state = State();
  // A transaction stays on the file it began on.
  if (state.in_transaction && state.db) return state.db;
  std::string path = RegistryFilePath();
  FileIdentity file = Identify(path);
  if (state.db && path == state.path && file.SameFile(state.file)) return state.db;
  CloseConnection();
  if (path == state.broken_path && file.SameContent(state.broken_file)) {
    *error = state.broken_error;
    return nullptr;
  }

  std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeDirs(folder, 0700)) {
    int saved = errno;
    return Fail(path, file, ERROR_PATH_NOT_FOUND,
                std::string("cannot be created (") + std::strerror(saved) + ")", error);
  }
  if (!file.exists) {
    // Created here so that it is private from the first byte; SQLite gives its -wal and -shm
    // files the mode of the database file.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
    } else if (errno != EEXIST) {
      int saved = errno;
      return Fail(path, file, ERROR_ACCESS_DENIED,
                  std::string("cannot be created (") + std::strerror(saved) + ")", error);
    }
    file = Identify(path);
  }

  sqlite3* db = nullptr;
  errno = 0;
  int result =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  int saved = errno;
  std::string what;
  if (result == SQLITE_OK) {
    result = Prepare(db, &what);
    saved = db ? sqlite3_system_errno(db) : saved;
  }
  if (result != SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    if (result == -1) return Fail(path, file, ERROR_REGISTRY_CORRUPT, what, error);
    LONG code = MapResult(result);
    // A hive only busy for longer than the timeout is not broken: try again on the next call.
    if (code == ERROR_BUSY) {
      *error = code;
      return nullptr;
    }
    return Fail(path, file, code, Describe(result & 0xFF, saved), error);
  }
  state.db = db;
  state.path = path;
  state.file = Identify(path);
  state.broken_path.clear();
  return db;
}

LONG ErrorFromSqlite(int result) {
  LONG code = MapResult(result);
  if (code == ERROR_REGISTRY_CORRUPT) ReportOnce(State().path, Describe(result & 0xFF, 0));
  return code;
}

Statement::Statement(sqlite3* db, const char* sql) {
  HiveState& state = State();
  auto found = state.statements.find(sql);
  if (found != state.statements.end()) {
    stmt_ = found->second;
    return;
  }
  prepare_result_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (prepare_result_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return;
  }
  state.statements.emplace(sql, stmt_);
}

Statement::~Statement() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void Statement::BindId(int index, int64_t id) {
  sqlite3_bind_int64(stmt_, index, id);
}

void Statement::BindText(int index, const std::u16string& text) {
  sqlite3_bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                      SQLITE_TRANSIENT);
}

void Statement::BindBlob(int index, const void* data, size_t size) {
  // A zero-length blob must not be bound as NULL: the column is NOT NULL.
  static const char empty = 0;
  sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
}

int Statement::Step() {
  HiveState& state = State();
  // SQLite rolls a transaction back by itself after some failures (a full disk); what follows must
  // not go on in autocommit mode as if the caller's transaction were still open.
  if (state.in_transaction && sqlite3_get_autocommit(state.db)) return SQLITE_ABORT;
  RegistryFault fault = state.fault;
  if (fault != RegistryFault::kNone && !sqlite3_stmt_readonly(stmt_)) {
    return fault == RegistryFault::kDiskFull ? SQLITE_FULL : SQLITE_BUSY;
  }
  return sqlite3_step(stmt_);
}

int64_t Statement::ColumnId(int index) {
  return sqlite3_column_int64(stmt_, index);
}

std::u16string Statement::ColumnText(int index) {
  const void* text = sqlite3_column_text16(stmt_, index);
  size_t bytes = static_cast<size_t>(sqlite3_column_bytes16(stmt_, index));
  if (!text) return std::u16string();
  return std::u16string(static_cast<const char16_t*>(text), bytes / sizeof(char16_t));
}

const void* Statement::ColumnBlob(int index) {
  return sqlite3_column_blob(stmt_, index);
}

size_t Statement::ColumnBytes(int index) {
  return static_cast<size_t>(sqlite3_column_bytes(stmt_, index));
}

int Exec(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  if (!statement.Prepared()) return statement.PrepareResult();
  int result = statement.Step();
  return result == SQLITE_DONE || result == SQLITE_ROW ? SQLITE_OK : result;
}

int BeginWrite(sqlite3* db) {
  return Exec(db, State().in_transaction ? "SAVEPOINT write" : "BEGIN IMMEDIATE");
}

int EndWrite(sqlite3* db, int result) {
  if (State().in_transaction) {
    if (result == SQLITE_OK) return Exec(db, "RELEASE write");
    if (!sqlite3_get_autocommit(db)) {
      sqlite3_exec(db, "ROLLBACK TO write; RELEASE write", nullptr, nullptr, nullptr);
    }
    return result;
  }
  if (result == SQLITE_OK) result = Exec(db, "COMMIT");
  if (result != SQLITE_OK && !sqlite3_get_autocommit(db)) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return result;
}

std::u16string FoldName(const std::u16string& name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = towlower(unit);
  return folded;
}

}  // namespace registry

std::string RegistryFilePath() {
  return ConfigHomeDir() + "/alvora/registry.db";
}

LONG BeginRegistryTransaction() {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  if (state.in_transaction) return ERROR_INVALID_FUNCTION;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = registry::Connection(&error);
  if (!db) return error;
  int result = registry::Exec(db, "BEGIN IMMEDIATE");
  if (result != SQLITE_OK) return registry::ErrorFromSqlite(result);
  state.in_transaction = true;
  return ERROR_SUCCESS;
}

LONG CommitRegistryTransaction() {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  if (!state.in_transaction) return ERROR_INVALID_FUNCTION;
  state.in_transaction = false;
  if (sqlite3_get_autocommit(state.db)) return ERROR_REGISTRY_IO_FAILED;  // already rolled back
  int result = registry::Exec(state.db, "COMMIT");
  if (result == SQLITE_OK) return ERROR_SUCCESS;
  if (!sqlite3_get_autocommit(state.db)) {
    sqlite3_exec(state.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return registry::ErrorFromSqlite(result);
}

void RollbackRegistryTransaction() {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  if (!state.in_transaction) return;
  state.in_transaction = false;
  if (!sqlite3_get_autocommit(state.db)) {
    sqlite3_exec(state.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void InjectRegistryFault(RegistryFault fault) {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::State().fault = fault;
}

void SetRegistryBusyTimeout(int milliseconds) {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::State().busy_timeout_ms = milliseconds;
  if (registry::State().db) sqlite3_busy_timeout(registry::State().db, milliseconds);
}

}  // namespace alvora
