// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/hive.h"

#include <cctype>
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
#include "platform/registry/key_table.h"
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

  // db is a read-only stand-in because the ordinary open failed for want of space or of write
  // access (cause, with its errno); immutable when it reads the file without locks, which is
  // right only while the file is unchanged and no write-ahead log holds data.
  bool read_only = false;
  bool immutable = false;
  int read_only_cause = SQLITE_OK;
  int read_only_errno = 0;
  FileIdentity wal;

  bool reported = false;
  // Where the damaged hive was copied to, and whether this process made the copy and has not
  // yet handed the word on.
  std::string kept_aside;
  bool kept_aside_here = false;
  bool in_transaction = false;  // a caller's transaction (RegistryTransaction) is open
  // The transaction of the held keys (see EndHeldTransaction) and the failure that undid it.
  enum class Held { kNone, kRead, kWrite } held = Held::kNone;
  int held_failure = SQLITE_OK;
  int held_errno = 0;
  // The kind of failure last said on stderr; said again only after a write has worked since.
  int unsaved_said = SQLITE_OK;

  uint64_t connection_serial = 0;
  uint64_t changes = 0;
  int busy_timeout_ms = kRegistryBusyTimeoutMs;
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
  std::fprintf(stderr, "%s: registry file %s %s; settings are neither read nor saved%s%s\n",
               program_invocation_short_name, path.c_str(), what.c_str(),
               state.kept_aside.empty() ? "" : "; a copy is kept as ", state.kept_aside.c_str());
}

void CloseConnection() {
  HiveState& state = State();
  for (auto& entry : state.statements) sqlite3_finalize(entry.second);
  state.statements.clear();
  if (state.db) sqlite3_close_v2(state.db);
  state.db = nullptr;
  state.path.clear();
  state.file = FileIdentity();
  state.read_only = false;
  state.immutable = false;
  state.held = HiveState::Held::kNone;
}

// A rollback changes what this process sees, as a write does.
void Rollback(sqlite3* db, const char* sql) {
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  ++State().changes;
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

// A file cut short or written over in the middle still opens (its first page is whole) and then
// fails, or answers wrongly, only where a read reaches the damage. The hive is small: it is read
// through once at the open, so that a damaged one is known before anything trusts or writes it.
int CheckWhole(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (result == SQLITE_OK) {
    result = sqlite3_step(stmt);
    if (result == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0 ? SQLITE_OK
                                                                                   : SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(stmt);
  return result;
}

// Sets the connection up and makes sure the file holds our tables. SQLITE_OK, an SQLite error,
// or -1 with *what filled for a database that is not a registry.
int Prepare(sqlite3* db, std::string* what) {
  sqlite3_busy_timeout(db, State().busy_timeout_ms);
  // The -wal and -shm files stay when the last connection closes: opening a WAL database needs
  // both, and on a disk that has since become full they could not be made again, so the stored
  // settings could not even be read.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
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
  // A kept -wal file is otherwise left full after the last connection's checkpoint: every later
  // first opener would read all of it back, find its frames valid and copy them into the file
  // again (and sync it) when it closes, whatever it changed. With a limit the last close cuts
  // the log to nothing once it has been copied, and a writer that starts the log over cuts it to
  // what it wrote; the empty file itself stays.
  result = sqlite3_exec(db, "PRAGMA journal_size_limit=0", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) return result;
  int version = 0;
  result = QueryInt(db, "PRAGMA user_version", &version);
  if (result != SQLITE_OK) return result;
  if (version == 1) return CheckWhole(db);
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

bool SameBytes(const std::string& a, const std::string& b) {
  FILE* one = std::fopen(a.c_str(), "rbe");
  FILE* two = one ? std::fopen(b.c_str(), "rbe") : nullptr;
  bool same = one && two;
  while (same) {
    char x[4096];
    char y[4096];
    const size_t got = std::fread(x, 1, sizeof(x), one);
    same = std::fread(y, 1, sizeof(y), two) == got && std::memcmp(x, y, got) == 0;
    if (got < sizeof(x)) break;
  }
  if (one) std::fclose(one);
  if (two) std::fclose(two);
  return same;
}

// A copy made beside the original, whole or not at all (written to a temporary name, renamed
// into place without replacing anything).
bool CopyAside(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rbe");
  if (!in) return errno == ENOENT;  // no -wal or -shm file: nothing to keep
  const std::string temporary = to + ".part";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool copied = fd >= 0;
  char block[8192];
  for (size_t got; copied && (got = std::fread(block, 1, sizeof(block), in)) > 0;) {
    copied = write(fd, block, got) == static_cast<ssize_t>(got);
  }
  copied = copied && !std::ferror(in) && fsync(fd) == 0;
  std::fclose(in);
  if (fd >= 0) close(fd);
  // link() fails where the name is taken: an earlier copy is never replaced.
  copied = copied && link(temporary.c_str(), to.c_str()) == 0;
  unlink(temporary.c_str());
  return copied;
}

// A damaged hive is kept as it is, never written again by us, and copied aside once with its
// -wal and -shm files (registry.db.bad, registry.db.bad-wal, registry.db.bad-shm; a later damage
// of other bytes goes to registry.db.bad.2 and on), so that it is there to look at or mend
// whatever happens to the file afterwards. The process that makes the copy is the one that tells
// the user (TakeDamagedRegistryNotice).
void KeepDamagedAside(const std::string& path) {
  HiveState& state = State();
  for (int n = 1; n <= 9; ++n) {
    const std::string aside = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    if (access(aside.c_str(), F_OK) == 0) {
      if (SameBytes(path, aside)) {
        state.kept_aside = aside;
        return;
      }
      continue;
    }
    // The log first: a main file in place names a whole copy.
    if (!CopyAside(path + "-wal", aside + "-wal") || !CopyAside(path + "-shm", aside + "-shm") ||
        !CopyAside(path, aside)) {
      return;
    }
    state.kept_aside = aside;
    state.kept_aside_here = true;
    return;
  }
}

sqlite3* Fail(const std::string& path, const FileIdentity& file, LONG error,
              const std::string& what, LONG* error_out, bool damaged = true) {
  HiveState& state = State();
  state.broken_path = path;
  state.broken_file = file;
  state.broken_error = error;
  if (damaged && error == ERROR_REGISTRY_CORRUPT && file.exists) KeepDamagedAside(path);
  ReportOnce(path, what);
  *error_out = error;
  return nullptr;
}

// The hive opened for reading and writing and set up: SQLITE_OK with *db, an SQLite error, or -1
// with *what filled for a database that is not a registry. *saved_errno is the system's reason.
int OpenReadWrite(const std::string& path, sqlite3** db, std::string* what, int* saved_errno) {
  errno = 0;
  int result =
      sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  *saved_errno = errno;
  if (result == SQLITE_OK) {
    result = Prepare(*db, what);
    *saved_errno = sqlite3_system_errno(*db);
  }
  if (result != SQLITE_OK && *db) {
    sqlite3_close_v2(*db);
    *db = nullptr;
  }
  return result;
}

// The failures after which the file may still be read: no space for the -shm and -wal files or
// for the schema, or no write access to the file or its folder. The cause is told by errno where
// SQLite's code does not (a -shm file that cannot grow is an I/O error).
bool ReadOnlyCause(int result, int saved_errno, int* cause) {
  switch (result & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_IOERR:
      break;
    default:
      return false;
  }
  if (saved_errno == ENOSPC || saved_errno == EDQUOT) {
    *cause = SQLITE_FULL;
  } else if (saved_errno == EROFS || saved_errno == EACCES || saved_errno == EPERM) {
    *cause = SQLITE_READONLY;
  } else {
    *cause = result & 0xFF;
  }
  return true;
}

std::string UriPath(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/._-~", c)) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

bool WalHoldsData(const FileIdentity& wal) {
  return wal.exists && wal.size > 0;
}

// A connection that reads the hive and needs no new file. Without a write-ahead log holding data
// the database file alone is the whole hive, and it is read as immutable (no -shm, no locks);
// otherwise SQLite's read-only mode reads the log through whatever -shm file there is.
sqlite3* OpenStandIn(const std::string& path, bool* immutable) {
  *immutable = !WalHoldsData(Identify(path + "-wal"));
  std::string uri = UriPath(path) + (*immutable ? "?immutable=1" : "?mode=ro");
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(
      uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  int version = 0;
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, State().busy_timeout_ms);
    result = QueryInt(db, "PRAGMA user_version", &version);
  }
  if (result != SQLITE_OK || version != 1) {
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

void Install(sqlite3* db, const std::string& path) {
  HiveState& state = State();
  state.db = db;
  state.path = path;
  state.file = Identify(path);
  state.wal = Identify(path + "-wal");
  state.broken_path.clear();
  ++state.connection_serial;
}

// The stand-in still shows the hive as it is: an immutable one only while neither the file nor
// the write-ahead log has changed (another process may have written since space was freed).
bool StandInCurrent(const std::string& path, const FileIdentity& file) {
  HiveState& state = State();
  if (!state.immutable) return true;
  return file.SameContent(state.file) && !WalHoldsData(Identify(path + "-wal"));
}

bool HeldScope() {
  return !State().in_transaction && OpenKeyCount() > 0;
}

// A change inside the held transaction failed: everything it changed goes, and its later changes
// fail alike (a part of a save must not land without the rest).
void FailHeld(sqlite3* db, int result) {
  HiveState& state = State();
  if (!HeldScope()) return;
  if (state.held_failure == SQLITE_OK) {
    state.held_failure = result;
    state.held_errno = db ? sqlite3_system_errno(db) : 0;
  }
  if (db && !sqlite3_get_autocommit(db)) Rollback(db, "ROLLBACK");
  state.held = HiveState::Held::kNone;
}

// Puts the next statement into the held transaction, beginning or widening it as it needs.
int JoinHeld(sqlite3* db, bool writes) {
  HiveState& state = State();
  if (!HeldScope()) return SQLITE_OK;
  // SQLite ends a transaction by itself after some failures (a full disk, an I/O error).
  if (state.held != HiveState::Held::kNone && sqlite3_get_autocommit(db)) {
    if (state.held == HiveState::Held::kWrite) FailHeld(db, SQLITE_ABORT);
    state.held = HiveState::Held::kNone;
  }
  if (!writes) {
    if (state.held != HiveState::Held::kNone) return SQLITE_OK;
    int result = Exec(db, "BEGIN");
    if (result == SQLITE_OK) state.held = HiveState::Held::kRead;
    return result;
  }
  if (state.held_failure != SQLITE_OK) return state.held_failure;
  if (state.held == HiveState::Held::kWrite) return SQLITE_OK;
  // A read transaction cannot safely become a write one (another process may have written since
  // its snapshot): it ends, and the write lock is waited for as for any write.
  if (state.held == HiveState::Held::kRead) {
    Exec(db, "COMMIT");
    state.held = HiveState::Held::kNone;
  }
  int result = Exec(db, "BEGIN IMMEDIATE");
  if (result != SQLITE_OK) {
    FailHeld(db, result);
    return result;
  }
  state.held = HiveState::Held::kWrite;
  return SQLITE_OK;
}

std::string UnsavedReason(int result, int saved_errno) {
  switch (result & 0xFF) {
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another process kept it locked";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return std::string("it cannot be written (") +
             std::strerror(saved_errno ? saved_errno : EACCES) + ")";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return "it is damaged";
    default:
      if (saved_errno == ENOSPC) return "the disk is full";
      return sqlite3_errstr(result);
  }
}

}  // namespace

std::mutex& HiveMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

sqlite3* Connection(LONG* error, bool for_write) {
  HiveState& state = State();
  if (for_write && HeldScope() && state.held_failure != SQLITE_OK) {
    *error = MapResult(state.held_failure);
    return nullptr;
  }
  // A transaction stays on the file it began on; only a held read on the read-only stand-in
  // gives way to a write, which tries the ordinary open again.
  if (state.db && (state.in_transaction || state.held != HiveState::Held::kNone)) {
    if (!(for_write && state.read_only)) return state.db;
    Exec(state.db, "COMMIT");
    state.held = HiveState::Held::kNone;
  }
  std::string path = RegistryFilePath();
  FileIdentity file = Identify(path);
  if (state.db && path == state.path && file.SameFile(state.file)) {
    if (!state.read_only) return state.db;
    if (!for_write && StandInCurrent(path, file)) return state.db;
  }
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
  int saved = 0;
  std::string what;
  int result = OpenReadWrite(path, &db, &what, &saved);
  if (result == SQLITE_OK) {
    Install(db, path);
    return db;
  }
  if (result == -1) return Fail(path, file, ERROR_REGISTRY_CORRUPT, what, error, false);
  LONG code = MapResult(result);
  // A hive only busy for longer than the timeout is not broken: try again on the next call.
  if (code == ERROR_BUSY) {
    *error = code;
    return nullptr;
  }
  int cause = SQLITE_OK;
  bool immutable = false;
  sqlite3* stand_in =
      ReadOnlyCause(result, saved, &cause) ? OpenStandIn(path, &immutable) : nullptr;
  if (!stand_in) return Fail(path, file, code, Describe(result & 0xFF, saved), error);
  Install(stand_in, path);
  state.read_only = true;
  state.immutable = immutable;
  state.read_only_cause = cause;
  state.read_only_errno = saved;
  if (!for_write) return stand_in;
  // The write fails for the reason the ordinary open did; reads go on through the stand-in.
  if (HeldScope() && state.held_failure == SQLITE_OK) {
    state.held_failure = cause;
    state.held_errno = saved;
  }
  *error = MapResult(cause);
  return nullptr;
}

LONG ErrorFromSqlite(int result) {
  LONG code = MapResult(result);
  if (code == ERROR_REGISTRY_CORRUPT) ReportOnce(State().path, Describe(result & 0xFF, 0));
  return code;
}

LONG EndHeldTransaction() {
  HiveState& state = State();
  if (state.in_transaction) return ERROR_SUCCESS;
  int result = state.held_failure;
  int saved = state.held_errno;
  bool wrote = state.held == HiveState::Held::kWrite;
  if (state.db && state.held != HiveState::Held::kNone) {
    if (sqlite3_get_autocommit(state.db)) {
      if (wrote && result == SQLITE_OK) result = SQLITE_ABORT;
    } else {
      int committed = Exec(state.db, "COMMIT");
      if (committed != SQLITE_OK) {
        if (wrote) {
          result = committed;
          saved = sqlite3_system_errno(state.db);
        }
        if (!sqlite3_get_autocommit(state.db)) Rollback(state.db, "ROLLBACK");
      }
    }
  }
  state.held = HiveState::Held::kNone;
  state.held_failure = SQLITE_OK;
  state.held_errno = 0;
  if (result == SQLITE_OK) {
    if (wrote) state.unsaved_said = SQLITE_OK;
    return ERROR_SUCCESS;
  }
  // One line for a lost batch of changes, not one per value, as its caller (a save of the
  // settings) has no way of its own to say so; and not again for each batch after it that fails
  // the same way (a full disk refuses the next save and the pending alarm's values too).
  if ((result & 0xFF) != state.unsaved_said) {
    state.unsaved_said = result & 0xFF;
    std::fprintf(stderr, "%s: registry file %s: changes were not saved (%s)\n",
                 program_invocation_short_name, RegistryFilePath().c_str(),
                 UnsavedReason(result, saved).c_str());
  }
  return MapResult(result);
}

int CurrentVersion(sqlite3* db, HiveVersion* version) {
  HiveState& state = State();
  Statement pragma(db, "PRAGMA data_version");
  if (!pragma.Prepared()) return pragma.PrepareResult();
  int result = pragma.Step();
  if (result != SQLITE_ROW) return result;
  version->connection = state.connection_serial;
  version->changes = state.changes;
  version->others = pragma.ColumnId(0);
  return SQLITE_OK;
}

Statement::Statement(sqlite3* db, const char* sql, bool control) : db_(db), control_(control) {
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
  bool writes = !control_ && !sqlite3_stmt_readonly(stmt_);
  if (!control_) {
    int joined = JoinHeld(db_, writes);
    if (joined != SQLITE_OK) return joined;
  }
  // SQLite rolls a transaction back by itself after some failures (a full disk); what follows must
  // not go on in autocommit mode as if the caller's transaction were still open.
  if (state.in_transaction && sqlite3_get_autocommit(db_)) return SQLITE_ABORT;
  int result;
  if (writes && state.fault != RegistryFault::kNone) {
    result = state.fault == RegistryFault::kDiskFull ? SQLITE_FULL : SQLITE_BUSY;
  } else {
    result = sqlite3_step(stmt_);
  }
  if (writes) {
    ++state.changes;
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
      FailHeld(db_, result);
    } else if (!HeldScope() && !state.in_transaction) {
      state.unsaved_said = SQLITE_OK;  // a write of its own has landed
    }
  }
  return result;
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
  Statement statement(db, sql, true);
  if (!statement.Prepared()) return statement.PrepareResult();
  int result = statement.Step();
  return result == SQLITE_DONE || result == SQLITE_ROW ? SQLITE_OK : result;
}

int BeginWrite(sqlite3* db) {
  if (State().in_transaction) return Exec(db, "SAVEPOINT write");
  if (HeldScope()) {
    int result = JoinHeld(db, true);
    return result == SQLITE_OK ? Exec(db, "SAVEPOINT write") : result;
  }
  return Exec(db, "BEGIN IMMEDIATE");
}

int EndWrite(sqlite3* db, int result) {
  HiveState& state = State();
  if (state.in_transaction || HeldScope()) {
    if (result == SQLITE_OK) return Exec(db, "RELEASE write");
    if (!sqlite3_get_autocommit(db)) Rollback(db, "ROLLBACK TO write; RELEASE write");
    FailHeld(db, result);
    return result;
  }
  if (result == SQLITE_OK) result = Exec(db, "COMMIT");
  if (result != SQLITE_OK && !sqlite3_get_autocommit(db)) Rollback(db, "ROLLBACK");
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
  // Changes of held keys not yet committed cannot become part of another transaction.
  if (state.in_transaction || state.held == registry::HiveState::Held::kWrite) {
    return ERROR_INVALID_FUNCTION;
  }
  LONG error = ERROR_SUCCESS;
  sqlite3* db = registry::Connection(&error, true);
  if (!db) return error;
  if (state.held == registry::HiveState::Held::kRead) {
    registry::Exec(db, "COMMIT");
    state.held = registry::HiveState::Held::kNone;
  }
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
  if (!sqlite3_get_autocommit(state.db)) registry::Rollback(state.db, "ROLLBACK");
  return registry::ErrorFromSqlite(result);
}

void RollbackRegistryTransaction() {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  if (!state.in_transaction) return;
  state.in_transaction = false;
  if (!sqlite3_get_autocommit(state.db)) registry::Rollback(state.db, "ROLLBACK");
}

LONG RegistryStoreCondition(BOOL try_write) {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  LONG error = ERROR_SUCCESS;
  if (!registry::Connection(&error, try_write != FALSE)) return error;
  if (!try_write) return ERROR_SUCCESS;
  if (state.fault != RegistryFault::kNone) {
    return state.fault == RegistryFault::kDiskFull ? ERROR_DISK_FULL : ERROR_BUSY;
  }
  // A connection that opens for writing says nothing of space: a commit needs room for its log.
  // What a save of the settings writes there is tried beside the file, flushed, and removed.
  const std::string probe = RegistryFilePath() + ".probe-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
  const std::string bytes(64 * 1024, '\0');
  bool written = true;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    written = wrote > 0;
    if (written) done += static_cast<size_t>(wrote);
  }
  written = written && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  unlink(probe.c_str());
  if (written) return ERROR_SUCCESS;
  return saved == ENOSPC || saved == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

BOOL TakeDamagedRegistryNotice(std::string* kept_as) {
  std::lock_guard<std::mutex> lock(registry::HiveMutex());
  registry::HiveState& state = registry::State();
  if (!state.kept_aside_here) return FALSE;
  state.kept_aside_here = false;
  if (kept_as) *kept_as = state.kept_aside;
  return TRUE;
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
