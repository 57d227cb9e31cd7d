// SPDX-License-Identifier: GPL-3.0-or-later
// The executable's resources: dialogs, menus, strings, bitmaps, icons and raw data compiled from
// res/alvora.rc into the binary. Names and types are strings or MAKEINTRESOURCE numbers; string
// names compare case-insensitively, and "#123" names the number 123, as on the platform.
// Resources are read-only and stay mapped for the life of the process, so there is nothing to
// free: LoadResource and LockResource only hand back the address of the bytes.
#pragma once

#include "platform/base/types.h"
#include "platform/base/ui_language.h"

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// The resource of that type and name in the module (null or GetModuleHandleW(nullptr): the
// executable). Null with ERROR_RESOURCE_TYPE_NOT_FOUND when no resource has the type,
// ERROR_RESOURCE_NAME_NOT_FOUND when the type exists but not the name, ERROR_INVALID_HANDLE for
// another module.
// Of the languages a resource has, the first that matches in this order: each of the user's
// interface languages (ui_language.h) exactly, then by its primary language (pt_PT finds pt_BR);
// a neutral resource; US English; any English; whatever language there is. So the dialogs,
// menus and strings follow the desktop's language and whatever a language lacks is English.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);

// As FindResourceW, but in the one language asked for (note the order of type and name);
// MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) is FindResourceW's choice. Null with
// ERROR_RESOURCE_LANG_NOT_FOUND when the resource exists only in other languages.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);

// Calls proc once for each name the type has (once, however many languages it has), in the order
// the tables hold them, until proc answers FALSE. A number is passed as MAKEINTRESOURCEW, a text
// as the stored upper-case text, valid for the life of the process. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the type has no resource, ERROR_INVALID_HANDLE for another
// module; FALSE without an error when proc stopped it.
typedef BOOL(CALLBACK* ENUMRESNAMEPROCW)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);

// Calls proc once for each language the resource has. FALSE with ERROR_RESOURCE_NAME_NOT_FOUND
// (or ..._TYPE_...) when there is no such resource.
typedef BOOL(CALLBACK* ENUMRESLANGPROCW)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                         LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param);

// The address of the resource's bytes as an HGLOBAL (never null for a found resource); null with
// ERROR_INVALID_HANDLE for a resource handle that FindResourceW did not give.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes themselves; the same address LoadResource gave (null for null).
LPVOID LockResource(HGLOBAL loaded);
// Size in bytes; 0 with ERROR_INVALID_HANDLE for an unknown resource handle.
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Copies string id of the module's string table into buffer, at most max_units − 1 units, and
// terminates it; answers the units copied. The string comes from the block FindResourceW
// chooses, so in the user's language where that language has the block. With max_units 0, buffer
// receives a read-only pointer to the string itself (not terminated) and the answer is its whole
// length. 0 with ERROR_RESOURCE_NAME_NOT_FOUND when the string does not exist (and an empty
// terminated buffer when there was room), ERROR_INVALID_PARAMETER for a null buffer.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max_units);

namespace alvora {

// One resource of a compiled table. A numbered type or name has a null string and its number; a
// named one has its upper-case UTF-16 string. language is a MAKELANGID number; a fixture that
// leaves it out is neutral, found whatever the user's language.
struct ResourceEntry {
  WORD type_id;
  const char16_t* type_name;
  WORD name_id;
  const char16_t* name;
  const BYTE* data;
  DWORD size;
  WORD language = 0;
};

struct ResourceTable {
  const ResourceEntry* entries;
  DWORD count;
};

// Makes a table part of the executable's resources. The compiled table of res/ (the object
// library alvora_resources) registers itself from a static initialiser, so any executable that
// links it has its resources before main runs; a test may register a fixture table of its own.
// Tables are searched in the order they were registered. The table must outlive the process.
void RegisterResourceTable(const ResourceTable* table);

}  // namespace alvora
