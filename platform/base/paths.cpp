// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alvora {
namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore a relative path: it would name a folder that moves with the cwd.
  return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (struct passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string ConfigHomeDir() {
  std::string dir = FromEnv("XDG_CONFIG_HOME");
  return dir.empty() ? HomeDir() + "/.config" : dir;
}

std::string StateHomeDir() {
  std::string dir = FromEnv("XDG_STATE_HOME");
  return dir.empty() ? HomeDir() + "/.local/state" : dir;
}

std::string DataHomeDir() {
  std::string dir = FromEnv("XDG_DATA_HOME");
  return dir.empty() ? HomeDir() + "/.local/share" : dir;
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder of our sockets and locks that someone else made or may write into could be served by a
// stranger or have entries planted in it: it is refused, with the one line the user needs, once
// per process and folder, instead of a silent failure in every call that needs it.
std::string RefuseRuntimeDir(const std::string& dir, const std::string& reason, int error) {
  static std::mutex guard;
  static std::string warned;
  std::lock_guard<std::mutex> hold(guard);
  if (warned != dir) {
    warned = dir;
    std::fprintf(stderr,
                 "alvora: refusing the runtime folder %s: %s. Nothing can be scheduled until it is "
                 "removed or made private (chmod 700, owned by you), or XDG_RUNTIME_DIR names a "
                 "private folder.\n",
                 dir.c_str(), reason.c_str());
  }
  errno = error;
  return {};
}

std::string RuntimeDir() {
  std::string base = FromEnv("XDG_RUNTIME_DIR");
  std::string dir = base.empty() ? "/tmp/alvora-" + std::to_string(getuid()) : base + "/alvora";
  if (!base.empty()) MakeDirs(base, 0700);
  bool made = mkdir(dir.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return RefuseRuntimeDir(dir, std::strerror(errno), errno);
  // In /tmp anyone can make the folder first. The sticky bit of /tmp keeps others from replacing
  // it once it is checked, so one check per use is enough.
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return RefuseRuntimeDir(dir, std::strerror(errno), errno);
  if (S_ISLNK(info.st_mode)) return RefuseRuntimeDir(dir, "it is a symbolic link", EPERM);
  if (!S_ISDIR(info.st_mode)) return RefuseRuntimeDir(dir, "it is not a folder", ENOTDIR);
  if (info.st_uid != getuid()) {
    return RefuseRuntimeDir(
        dir, "it belongs to another user (uid " + std::to_string(info.st_uid) + ")", EPERM);
  }
  if (made) {
    // A umask may have taken the owner's own bits; what it leaves open to others is nothing.
    if ((info.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
      return RefuseRuntimeDir(dir, std::strerror(errno), errno);
    }
  } else if ((info.st_mode & 077) != 0) {
    // Whoever could write into it may have left entries of theirs; they are not cleaned up here.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return RefuseRuntimeDir(dir, std::string("it is open to other users (mode ") + mode + ")",
                            EPERM);
  }
  return dir;
}

}  // namespace alvora
