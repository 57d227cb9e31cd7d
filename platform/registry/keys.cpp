// SPDX-License-Identifier: GPL-3.0-or-later
// Key handles and the key calls. An HKEY is a number naming an entry of the process's table,
// which holds the key's row id in the hive, the access it was opened with and what its
// enumerations have read.
#include <map>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/hive.h"
#include "platform/registry/key_table.h"
#include "platform/registry/registry.h"

namespace alvora::registry {
namespace {

std::map<uintptr_t, OpenKey>& Table() {
  static auto* table = new std::map<uintptr_t, OpenKey>();
  return *table;
}

// Numbers are never reused, so a closed handle stays invalid; they stay clear of the roots.
uintptr_t next_handle = 0x1000;

HKEY AddHandle(int64_t id, REGSAM access) {
  uintptr_t number = next_handle;
  next_handle += 4;
  OpenKey& entry = Table()[number];
  entry.id = id;
  entry.access = access;
  return reinterpret_cast<HKEY>(number);
}

// The components of a path; empty ones (a closing '\') are skipped.
bool SplitPath(LPCWSTR path, std::vector<std::u16string>* parts) {
  if (!path) return true;
  std::u16string part;
  for (LPCWSTR p = path;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (part.size() > kMaxKeyNameUnits) return false;
      if (!part.empty()) parts->push_back(part);
      part.clear();
      if (*p == 0) return true;
    } else {
      part.push_back(*p);
    }
  }
}

// SQLITE_ROW with *child set, SQLITE_DONE when there is no such subkey, or an error.
int FindChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t* child) {
  Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  if (!find.Prepared()) return find.PrepareResult();
  find.BindId(1, parent);
  find.BindText(2, FoldName(name));
  int result = find.Step();
  if (result == SQLITE_ROW) *child = find.ColumnId(0);
  return result;
}

int KeyExists(sqlite3* db, int64_t id, bool* exists) {
  Statement find(db, "SELECT 1 FROM keys WHERE id = ?1");
  if (!find.Prepared()) return find.PrepareResult();
  find.BindId(1, id);
  int result = find.Step();
  *exists = result == SQLITE_ROW;
  return result == SQLITE_ROW || result == SQLITE_DONE ? SQLITE_OK : result;
}

// Walks the existing part of the path: *found is how many components exist, *id the last of them.
int Walk(sqlite3* db, int64_t start, const std::vector<std::u16string>& parts, size_t* found,
         int64_t* id) {
  *found = 0;
  *id = start;
  for (const std::u16string& part : parts) {
    int64_t child = 0;
    int result = FindChild(db, *id, part, &child);
    if (result == SQLITE_DONE) return SQLITE_OK;
    if (result != SQLITE_ROW) return result;
    *id = child;
    ++*found;
  }
  return SQLITE_OK;
}

LONG CreateMissing(sqlite3* db, int64_t start, const std::vector<std::u16string>& parts,
                   int64_t* id, bool* created) {
  int result = BeginWrite(db);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  // Walked again inside the transaction: another process may have made part of it meanwhile.
  bool exists = false;
  size_t found = 0;
  result = KeyExists(db, start, &exists);
  if (result == SQLITE_OK && !exists) {
    EndWrite(db, SQLITE_OK);  // nothing was changed; not a failure of the store
    return ERROR_KEY_DELETED;
  }
  if (result == SQLITE_OK) result = Walk(db, start, parts, &found, id);
  for (size_t i = found; result == SQLITE_OK && i < parts.size(); ++i) {
    Statement insert(db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    if (!insert.Prepared()) {
      result = insert.PrepareResult();
      break;
    }
    insert.BindId(1, *id);
    insert.BindText(2, parts[i]);
    insert.BindText(3, FoldName(parts[i]));
    result = insert.Step();
    if (result == SQLITE_DONE) {
      result = SQLITE_OK;
      *id = sqlite3_last_insert_rowid(db);
    }
  }
  result = EndWrite(db, result);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  *created = found < parts.size();
  return ERROR_SUCCESS;
}

}  // namespace

OpenKey* FindKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) {
    static auto* root = new OpenKey{kRootKeyId, KEY_ALL_ACCESS, {}, {}};
    return root;
  }
  auto found = Table().find(reinterpret_cast<uintptr_t>(key));
  return found == Table().end() ? nullptr : &found->second;
}

bool LookupKey(HKEY key, int64_t* id, REGSAM* access) {
  OpenKey* open = FindKey(key);
  if (!open) return false;
  *id = open->id;
  *access = open->access;
  return true;
}

size_t OpenKeyCount() {
  return Table().size();
}

}  // namespace alvora::registry

using namespace alvora::registry;

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t start = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &start, &access)) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> parts;
  if (!SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error);
  // An unusable hive reads as an empty one.
  if (!db) return ERROR_FILE_NOT_FOUND;
  size_t found = 0;
  int64_t id = 0;
  int step = Walk(db, start, parts, &found, &id);
  if (step != SQLITE_OK) {
    LONG code = ErrorFromSqlite(step);
    return code == ERROR_REGISTRY_CORRUPT ? ERROR_FILE_NOT_FOUND : code;
  }
  if (found < parts.size()) return ERROR_FILE_NOT_FOUND;
  if (parts.empty() && key != HKEY_CURRENT_USER) {
    bool exists = false;
    if (KeyExists(db, id, &exists) == SQLITE_OK && !exists) return ERROR_KEY_DELETED;
  }
  *result = AddHandle(id, desired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*reserved*/, LPWSTR /*class_name*/,
                     DWORD options, REGSAM desired, SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                     LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options & REG_OPTION_VOLATILE) return ERROR_CALL_NOT_IMPLEMENTED;
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t start = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &start, &access)) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> parts;
  if (!SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error);
  if (!db) return error;
  // Most calls find the whole path: no write lock is taken for them.
  size_t found = 0;
  int64_t id = 0;
  int step = Walk(db, start, parts, &found, &id);
  if (step != SQLITE_OK) return ErrorFromSqlite(step);
  bool created = false;
  if (found < parts.size()) {
    if (!(access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    db = Connection(&error, true);
    if (!db) return error;
    LONG code = CreateMissing(db, start, parts, &id, &created);
    if (code != ERROR_SUCCESS) return code;
  } else if (parts.empty() && key != HKEY_CURRENT_USER) {
    bool exists = false;
    if (KeyExists(db, id, &exists) == SQLITE_OK && !exists) return ERROR_KEY_DELETED;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = AddHandle(id, desired);
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t start = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &start, &access)) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> parts;
  if (!SplitPath(sub_key, &parts)) return ERROR_INVALID_PARAMETER;
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error, true);
  if (!db) return error == ERROR_REGISTRY_CORRUPT ? ERROR_FILE_NOT_FOUND : error;
  int result = BeginWrite(db);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  size_t found = 0;
  int64_t id = 0;
  result = Walk(db, start, parts, &found, &id);
  if (result == SQLITE_OK && found < parts.size()) {
    EndWrite(db, SQLITE_OK);  // nothing was changed; not a failure of the store
    return ERROR_FILE_NOT_FOUND;
  }
  const char* steps[] = {
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON "
      "keys.parent = tree.id) DELETE FROM vals WHERE key IN tree",
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON "
      "keys.parent = tree.id) DELETE FROM keys WHERE id IN tree",
  };
  for (const char* sql : steps) {
    if (result != SQLITE_OK) break;
    Statement remove(db, sql);
    if (!remove.Prepared()) {
      result = remove.PrepareResult();
      break;
    }
    remove.BindId(1, id);
    result = remove.Step();
    if (result == SQLITE_DONE) result = SQLITE_OK;
  }
  result = EndWrite(db, result);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_units, LPDWORD /*reserved*/,
                   LPWSTR class_name, LPDWORD class_units, FILETIME* last_write) {
  if (!name || !name_units) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(HiveMutex());
  OpenKey* open = FindKey(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error);
  if (!db) return ERROR_NO_MORE_ITEMS;
  // The names are read once and kept while the hive is unchanged; a change anywhere (here or by
  // another process) reads them again, so an index always counts in the present list.
  HiveVersion version;
  int result = CurrentVersion(db, &version);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  EnumList& list = open->subkeys;
  if (!list.valid || !(list.version == version)) {
    list.valid = false;
    list.names.clear();
    Statement read(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    if (!read.Prepared()) return ErrorFromSqlite(read.PrepareResult());
    read.BindId(1, open->id);
    while ((result = read.Step()) == SQLITE_ROW) list.names.push_back(read.ColumnText(0));
    if (result != SQLITE_DONE) {
      list.names.clear();
      return ErrorFromSqlite(result);
    }
    list.valid = true;
    list.version = version;
  }
  if (index >= list.names.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& found = list.names[index];
  if (*name_units < found.size() + 1) {
    *name_units = static_cast<DWORD>(found.size() + 1);
    return ERROR_MORE_DATA;
  }
  found.copy(name, found.size());
  name[found.size()] = 0;
  *name_units = static_cast<DWORD>(found.size());
  // Keys have no class here, and their write times are not kept.
  if (class_name && class_units && *class_units) class_name[0] = 0;
  if (class_units) *class_units = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> lock(HiveMutex());
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  if (Table().erase(reinterpret_cast<uintptr_t>(key)) == 0) return ERROR_INVALID_HANDLE;
  // The last handle ends the held transaction: its changes are committed now, or were undone.
  if (Table().empty()) return EndHeldTransaction();
  return ERROR_SUCCESS;
}
