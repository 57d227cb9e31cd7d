// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/module.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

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
  std::string self(path, static_cast<size_t>(length));
  // The system names a running file that has been unlinked by its path and this suffix. A package
  // upgrade renames the new file over the old one while the program runs: the path still names the
  // program, and the service must be handed that, not a name that no file has. A removed program
  // has nothing at its path any more: no path then, rather than one that starts nothing.
  static constexpr char kDeleted[] = " (deleted)";
  constexpr size_t kDeletedLength = sizeof kDeleted - 1;
  if (self.size() <= kDeletedLength ||
      self.compare(self.size() - kDeletedLength, kDeletedLength, kDeleted) != 0) {
    return self;
  }
  struct stat running {};
  struct stat named {};
  if (stat("/proc/self/exe", &running) == 0 && stat(self.c_str(), &named) == 0 &&
      running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
    return self;  // a file that is itself named so, and still there
  }
  self.resize(self.size() - kDeletedLength);
  struct stat now {};
  if (stat(self.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return {};
  return self;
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

namespace {

// A loaded module's handle is its dlopen handle: never the executable's own anchor.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

std::vector<void*>& Loaded() {
  static auto* loaded = new std::vector<void*>;  // reached at exit by late callers
  return *loaded;
}

bool IsLoaded(HMODULE module) {
  std::lock_guard guard(LoadLock());
  const auto& loaded = Loaded();
  return std::find(loaded.begin(), loaded.end(), module) != loaded.end();
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR file_name) {
  if (!file_name || !*file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name(file_name);
  std::vector<std::string> candidates;
  if (name.find(u'\\') != std::u16string::npos) {
    candidates.push_back(alvora::ToPosixPath(file_name));
  } else {
    const std::string self = alvora::ExecutablePosixPath();
    if (self.empty()) {
      // No folder of the program's own: a bare name must not be looked for in the current one.
      std::fprintf(stderr, "%s: cannot load %s: the program's own path cannot be read\n",
                   program_invocation_short_name, alvora::ToUtf8(file_name).c_str());
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    const std::string bare = alvora::ToUtf8(file_name);
    candidates.push_back(folder + bare);
#ifdef ALVORA_LIBRARY_FOLDER
    candidates.push_back(folder + ALVORA_LIBRARY_FOLDER "/" + bare);
#endif
  }
  std::string reasons;
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_LOCAL: a module keeps its symbols to itself, so that two images of the same code never
    // bind to each other's copies.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      std::lock_guard guard(LoadLock());
      auto& loaded = Loaded();
      if (std::find(loaded.begin(), loaded.end(), handle) == loaded.end()) loaded.push_back(handle);
      return static_cast<HMODULE>(handle);
    }
    const char* why = dlerror();
    reasons += std::string("  ") + (why ? why : path) + "\n";
  }
  if (reasons.empty()) {
    for (const std::string& path : candidates) reasons += "  " + path + ": no such file\n";
  }
  std::fprintf(stderr, "%s: cannot load %s:\n%s", program_invocation_short_name,
               alvora::ToUtf8(file_name).c_str(), reasons.c_str());
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  if (!module || !IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(proc_name) <= 0xFFFF) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  void* address = dlsym(module, proc_name);
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || !IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
