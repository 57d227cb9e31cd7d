// SPDX-License-Identifier: GPL-3.0-or-later
// The value calls. A value is one row; each write is one statement, and so one atomic commit of
// its own unless the transaction of the held keys gathers it with others (see hive.h).
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/hive.h"
#include "platform/registry/key_table.h"
#include "platform/registry/registry.h"

using namespace alvora::registry;

namespace {

bool ValueName(LPCWSTR name, std::u16string* out) {
  *out = name ? std::u16string(name) : std::u16string();
  return out->size() <= kMaxValueNameUnits;
}

// Copies one value into the caller's buffers with the platform's size rules.
LONG Deliver(Statement& row, int type_column, int data_column, LPDWORD type, LPBYTE data,
             LPDWORD data_size) {
  size_t size = row.ColumnBytes(data_column);
  const void* bytes = row.ColumnBlob(data_column);
  if (type) *type = static_cast<DWORD>(row.ColumnId(type_column));
  if (data && !data_size) return ERROR_INVALID_PARAMETER;
  if (!data_size) return ERROR_SUCCESS;
  if (data && *data_size < size) {
    *data_size = static_cast<DWORD>(size);
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, bytes, size);
  *data_size = static_cast<DWORD>(size);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                      LPDWORD data_size) {
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t id = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &id, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string name;
  if (!ValueName(value_name, &name)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error);
  if (!db) return ERROR_FILE_NOT_FOUND;
  Statement find(db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
  if (!find.Prepared()) return ERROR_FILE_NOT_FOUND;
  find.BindId(1, id);
  find.BindText(2, FoldName(name));
  int result = find.Step();
  if (result == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (result != SQLITE_ROW) {
    LONG code = ErrorFromSqlite(result);
    return code == ERROR_REGISTRY_CORRUPT ? ERROR_FILE_NOT_FOUND : code;
  }
  return Deliver(find, 0, 1, type, data, data_size);
}

LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD data_size) {
  if (!data && data_size) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t id = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &id, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string name;
  if (!ValueName(value_name, &name)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error, true);
  if (!db) return error;
  // One statement: the key's existence, the insert or the replacement are one commit. The name
  // first written is kept when a later write spells it otherwise.
  Statement upsert(
      db,
      "INSERT INTO vals(key, name, fold, type, data) "
      "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!upsert.Prepared()) return ErrorFromSqlite(upsert.PrepareResult());
  upsert.BindId(1, id);
  upsert.BindText(2, name);
  upsert.BindText(3, FoldName(name));
  upsert.BindId(4, type);
  upsert.BindBlob(5, data, data_size);
  int result = upsert.Step();
  if (result != SQLITE_DONE) return ErrorFromSqlite(result);
  return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  std::lock_guard<std::mutex> lock(HiveMutex());
  int64_t id = 0;
  REGSAM access = 0;
  if (!LookupKey(key, &id, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string name;
  if (!ValueName(value_name, &name)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error, true);
  if (!db) return error == ERROR_REGISTRY_CORRUPT ? ERROR_FILE_NOT_FOUND : error;
  Statement remove(db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  if (!remove.Prepared()) return ErrorFromSqlite(remove.PrepareResult());
  remove.BindId(1, id);
  remove.BindText(2, FoldName(name));
  int result = remove.Step();
  if (result != SQLITE_DONE) return ErrorFromSqlite(result);
  return sqlite3_changes(db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_units,
                   LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (!value_name || !value_name_units) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(HiveMutex());
  OpenKey* open = FindKey(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LONG error = ERROR_SUCCESS;
  sqlite3* db = Connection(&error);
  if (!db) return ERROR_NO_MORE_ITEMS;
  // The rows of the key are listed once and kept while the hive is unchanged, so that index n
  // is found at once instead of by stepping over n rows; any change lists them again.
  HiveVersion version;
  int result = CurrentVersion(db, &version);
  if (result != SQLITE_OK) return ErrorFromSqlite(result);
  EnumList& list = open->values;
  if (!list.valid || !(list.version == version)) {
    list.valid = false;
    list.rows.clear();
    Statement read(db, "SELECT rowid FROM vals WHERE key = ?1 ORDER BY rowid");
    if (!read.Prepared()) return ErrorFromSqlite(read.PrepareResult());
    read.BindId(1, open->id);
    while ((result = read.Step()) == SQLITE_ROW) list.rows.push_back(read.ColumnId(0));
    if (result != SQLITE_DONE) {
      list.rows.clear();
      return ErrorFromSqlite(result);
    }
    list.valid = true;
    list.version = version;
  }
  if (index >= list.rows.size()) return ERROR_NO_MORE_ITEMS;
  Statement row(db, "SELECT name, type, data FROM vals WHERE rowid = ?1");
  if (!row.Prepared()) return ErrorFromSqlite(row.PrepareResult());
  row.BindId(1, list.rows[index]);
  result = row.Step();
  // Unchanged hive, so the row is there; if not, the list is read again at the next call.
  if (result == SQLITE_DONE) list.valid = false;
  if (result != SQLITE_ROW)
    return result == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ErrorFromSqlite(result);
  std::u16string name = row.ColumnText(0);
  if (*value_name_units < name.size() + 1) {
    *value_name_units = static_cast<DWORD>(name.size() + 1);
    if (data_size && data) *data_size = static_cast<DWORD>(row.ColumnBytes(2));
    return ERROR_MORE_DATA;
  }
  LONG delivered = Deliver(row, 1, 2, type, data, data_size);
  if (delivered != ERROR_SUCCESS) return delivered;
  name.copy(value_name, name.size());
  value_name[name.size()] = 0;
  *value_name_units = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}
