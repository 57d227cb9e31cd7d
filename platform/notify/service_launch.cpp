#include "platform/notify/service_launch.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace alvora::notifyd {

bool LaunchProcess(const std::vector<std::string>& argv, std::string* reason) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    *reason = "not an absolute path";
    return false;
  }
  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // Only the standard streams: a descriptor the service itself inherited must not outlive it in
  // an alert that runs for minutes.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Its own session: the service's end (or a stop from a terminal) does not reach the program.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t child = -1;
  int failed = posix_spawn(&child, words[0], &files, &attributes, words.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    *reason = std::strerror(failed);
    return false;
  }
  return true;  // the service ignores SIGCHLD, so the child is reaped by the kernel
}

void CloseInheritedDescriptors(int keep) {
  auto close_span = [](unsigned first, unsigned last) {
    if (first > last || close_range(first, last, 0) == 0) return;
    // A kernel without close_range: the descriptors the process has, from /proc.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    std::vector<int> open_fds;
    while (dirent* entry = readdir(folder)) {
      char* end = nullptr;
      long fd = std::strtol(entry->d_name, &end, 10);
      if (*end == '\0' && fd >= static_cast<long>(first) && fd <= static_cast<long>(last) &&
          fd != dirfd(folder)) {
        open_fds.push_back(static_cast<int>(fd));
      }
    }
    closedir(folder);
    for (int fd : open_fds) close(fd);
  };
  if (keep > 2) {
    close_span(3, static_cast<unsigned>(keep) - 1);
    close_span(static_cast<unsigned>(keep) + 1, ~0U);
  } else {
    close_span(3, ~0U);
  }
}

}  // namespace alvora::notifyd
