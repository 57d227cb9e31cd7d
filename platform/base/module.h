// The running module: its instance handle and its path.
#pragma once

#include "platform/base/types.h"

// The executable's instance handle (never null); null as a module means the executable too.
HMODULE GetModuleHandleW(LPCWSTR module_name);

// The executable's full path in backslash notation ("\home\ann\bin\alvora"), at most size units
// with the terminator. Answers the units written without the terminator; a path that does not fit
// is cut and terminated, and the answer is size with ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
