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

namespace alvora {

std::string ExecutablePosixPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

bool NotationCarries(const std::string& posix_path) {
  return ToPosixPath(FromPosixPath(posix_path).c_str()) == posix_path;
}

}  // namespace alvora

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::string path = alvora::ExecutablePosixPath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!alvora::NotationCarries(path)) {
    // Turned into backslash notation it would name another file: scheduled or registered, it
    // would start the wrong program or none.
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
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
