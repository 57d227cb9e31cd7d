// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user registry: keys holding typed values, kept in one SQLite file,
// $XDG_CONFIG_HOME/alvora/registry.db. Key and value names compare without regard to letter case
// and keep the case they were first written in. Every write is atomic and several processes may
// read and write at once. Paths use '\' between keys; empty components (a closing '\') are
// skipped, so "Software\VUQ\Alvora\" and "Software\VUQ\Alvora" name the same key.
//
// Where we differ: while the process holds any key open (HKEY_CURRENT_USER aside), its calls are
// one transaction. Its reads see one state of the hive (another process's commit in the middle is
// seen after the last handle closes), and its changes reach the file together when the last
// handle closes, or not at all: a process that dies first leaves the hive as it was, and after a
// failure of the store (full disk, hive locked for longer than the busy timeout) every change of
// the batch is undone and its later changes fail with the same error. So a save of many values is
// all or nothing. The write lock is taken at the first change and kept until that close, so keys
// should not stay open longer than a batch of calls. Calls made with no key open are each their
// own commit. The process's threads share the one transaction.
//
// A hive on a full disk or on read-only storage is still read (a read-only connection that needs
// no new file); its writes fail with ERROR_DISK_FULL or ERROR_ACCESS_DENIED.
#pragma once

#include "platform/base/error.h"
#include "platform/base/time.h"
#include "platform/base/types.h"

// The one predefined root served here; every other predefined root answers ERROR_INVALID_HANDLE.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

typedef DWORD REGSAM;

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights. A key opened without KEY_SET_VALUE refuses value writes with
// ERROR_ACCESS_DENIED, one without KEY_CREATE_SUB_KEY refuses RegCreateKeyExW of a new subkey.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_ALL_ACCESS 0x000F003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001  // not served: ERROR_CALL_NOT_IMPLEMENTED

#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

struct SECURITY_ATTRIBUTES;  // never looked at; pass null

namespace alvora {
// How long a call waits for another process's write lock on the hive before it answers ERROR_BUSY
// (SetRegistryBusyTimeout changes it for a test). A caller that waits for the hive on another
// path (the alert's bookkeeping) waits as long.
inline constexpr int kRegistryBusyTimeoutMs = 5000;
}  // namespace alvora

// Each call answers ERROR_SUCCESS or the error code (it does not set GetLastError):
//   ERROR_INVALID_HANDLE   a key handle that is not open (or a root other than HKEY_CURRENT_USER)
//   ERROR_FILE_NOT_FOUND   a missing key or value; also every read of a hive that cannot be read
//   ERROR_KEY_DELETED      the open key was deleted (by this or another process)
//   ERROR_ACCESS_DENIED    the handle lacks the access the call needs
//   ERROR_INVALID_PARAMETER a null where a pointer is required, a name component over 255 units
//   ERROR_BUSY             another process held the hive locked for longer than the busy timeout
//   ERROR_DISK_FULL        the file system refused to grow the hive
//   ERROR_REGISTRY_CORRUPT the hive file is not a readable database (writes)
//   ERROR_REGISTRY_IO_FAILED any other failure of the store

// Opens an existing subkey (null or "" opens the key itself again). *result is null on failure.
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);

// Opens the subkey, creating it and any missing key on its path first, all in one transaction.
// class_name and security are ignored; options must be REG_OPTION_NON_VOLATILE.
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
                     REGSAM desired, SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);

// Reads a value (null or "" is the key's default value). With data null, only the type and the
// size in bytes are told. When *data_size is smaller than the value, ERROR_MORE_DATA, *data_size
// becomes the size and the buffer is left untouched. On success *data_size is the size written.
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD data_size);

// Writes a value of any type as the bytes given (REG_SZ should count its terminator), replacing
// one of the same name in any letter case; one atomic write.
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD data_size);

LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);

// Deletes the subkey with all its values and everything below it, in one transaction (as the
// handheld's registry does; no "key has subkeys" refusal). The root itself cannot be deleted.
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);

// Enumeration by index from 0 until ERROR_NO_MORE_ITEMS. Subkeys come in case-insensitive name
// order, values in the order they were first written. Each handle keeps the list it enumerates
// while the hive is unchanged, so a walk over n entries costs one read of the list, not n. Sizes
// are in units (names, with room for the terminator) and bytes (data); a buffer too small gives
// ERROR_MORE_DATA and the sizes needed.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_units, LPDWORD reserved,
                   LPWSTR class_name, LPDWORD class_units, FILETIME* last_write);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_units,
                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);

// Closing the last open key commits the changes made while keys were open. The handle is closed
// in any case; the answer is the error that undid the changes (one line on stderr has said so).
LONG RegCloseKey(HKEY key);
