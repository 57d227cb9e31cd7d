// The running module: its instance handle and its path.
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
// another file.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

namespace alvora {
// The executable's own path as the system knows it; empty when it cannot be read.
std::string ExecutablePosixPath();
// Whether the backslash notation carries this path there and back unchanged.
bool NotationCarries(const std::string& posix_path);
}  // namespace alvora
