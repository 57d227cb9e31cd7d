// SPDX-License-Identifier: GPL-3.0-or-later
// The running module: its instance handle and its path; other modules of the program loaded at
// run time.
#pragma once

#include <string>

#include "platform/base/types.h"

// The executable's instance handle (never null); null as a module means the executable too.
HMODULE GetModuleHandleW(LPCWSTR module_name);

// The executable's full path in backslash notation ("\home\ann\bin\alvora"), at most size units
// with the terminator. Answers the units written without the terminator; a path that does not fit
// is cut and terminated, and the answer is size with ERROR_INSUFFICIENT_BUFFER. 0 on failure, and
// 0 with ERROR_INVALID_NAME for a path that notation cannot carry: a backslash inside a name (it
// would read back as a separator) or bytes that are not UTF-8. No caller gets a path that names
// another file. The executable replaced while it runs answers its path (the upgraded program);
// removed, it answers 0 with ERROR_FILE_NOT_FOUND.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// An exported function's address, cast by the caller to the function's own type. Here a
// `void (*)()`, the type that converts to any other function pointer without a warning.
typedef void (*FARPROC)();

// Loads a module of the program: a bare file name is looked for in the executable's folder, then
// in the program's library folder beside the installed executable (ALVORA_LIBRARY_FOLDER, relative
// to it); a name with a folder is taken as it is (backslash notation). Nothing else is searched:
// the system's library path could hand the program someone else's file. A module is loaded once;
// a second load answers the same handle. Null with ERROR_MOD_NOT_FOUND when no such module can be
// loaded (a missing file, one that is no shared object, one that lacks a library it needs); the
// loader's reason goes to stderr.
HMODULE LoadLibraryW(LPCWSTR file_name);

// The address of an exported symbol of a module LoadLibraryW gave; null with ERROR_PROC_NOT_FOUND
// when it exports none of that name, ERROR_INVALID_HANDLE for another handle. Ordinals are not
// supported (ERROR_NOT_SUPPORTED): our modules export by name only.
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);

// Modules stay loaded for the life of the process (their objects may be reached by static
// destructors at exit): FreeLibrary checks the handle and answers TRUE, unloading nothing.
BOOL FreeLibrary(HMODULE module);

namespace alvora {
// The executable's own path; empty when it cannot be read. A program replaced while it runs (a
// package upgrade) is named by its path, where the new one now lies, without the " (deleted)"
// the system adds; a removed one, with nothing at its path, has none.
std::string ExecutablePosixPath();
// Whether the backslash notation carries this path there and back unchanged.
bool NotationCarries(const std::string& posix_path);
}  // namespace alvora
