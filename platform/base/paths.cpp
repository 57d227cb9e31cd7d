#include "platform/base/paths.h"

#include <cerrno>
#include <cstdlib>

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

std::string RuntimeDir() {
  std::string base = FromEnv("XDG_RUNTIME_DIR");
  std::string dir = base.empty() ? "/tmp/alvora-" + std::to_string(getuid()) : base + "/alvora";
  if (!base.empty()) MakeDirs(base, 0700);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Another user may have made the folder first (in /tmp anyone can): never use one we do not own.
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    errno = EPERM;
    return {};
  }
  if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

}  // namespace alvora
