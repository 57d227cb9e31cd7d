#include "platform/base/module.h"

#include <climits>
#include <string>

#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace {
// Any stable, non-null value: the program only passes it back to the platform.
char module_anchor;
}  // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (module_name) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // only the executable itself is a module here
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(&module_anchor);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  path[length] = 0;
  std::u16string full = alvora::FromPosixPath(path);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (full.size() + 1 > size) {
    // Cut and terminated, and the full size answered, as the platform does.
    full.copy(buffer, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  full.copy(buffer, full.size());
  buffer[full.size()] = 0;
  return static_cast<DWORD>(full.size());
}
