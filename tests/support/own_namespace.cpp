// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/own_namespace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace test_support {
namespace {

bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

int Threads() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// inner is the uid the caller has inside; everything else is unmapped.
bool EnterUserNamespace(uid_t inner) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         WriteText("/proc/self/uid_map",
                   std::to_string(inner) + " " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Without this a mount would travel back to the namespace the process came from.
bool Private() {
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool entered = false;

}  // namespace

bool EnterOwnMountNamespace(std::string* why) {
  if (entered) return true;
  if (const int threads = Threads(); threads != 1) {
    *why = "the process has " + std::to_string(threads) + " threads; enter before starting one";
    return false;
  }
  const bool ok = geteuid() == 0 ? unshare(CLONE_NEWNS) == 0 : EnterUserNamespace(getuid());
  if (!ok || !Private()) {
    *why = std::string("cannot enter a namespace of its own: ") + std::strerror(errno);
    return false;
  }
  entered = true;
  return true;
}

void BindInOwnNamespace(const std::string& from, const std::string& to) {
  // Run as the overflow uid itself (nobody), the caller takes another number inside.
  const uid_t inner = getuid() == 65534 ? 65533 : getuid();
  if (!EnterUserNamespace(inner) || !Private() ||
      mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    std::fprintf(stderr, "cannot bind %s in a namespace: %s\n", from.c_str(), std::strerror(errno));
    _exit(99);
  }
}

}  // namespace test_support
