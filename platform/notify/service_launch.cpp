// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_launch.h"

#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/spawn.h"

namespace alvora::notifyd {

bool LaunchProcess(const std::vector<std::string>& argv, std::string* reason, pid_t* pid) {
  // A relative name would depend on the service's working directory, so it is refused before
  // anything is started.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    *reason = "not an absolute path";
    return false;
  }
  pid_t child = -1;
  const int failed = SpawnDetachedProcess(argv, false, &child);
  // The result is an errno value, 0 for success, and strerror turns it into the reason. On failure
  // *pid is not written.
  if (failed != 0) {
    *reason = std::strerror(failed);
    return false;
  }
  if (pid) *pid = child;
  return true;
}

void CloseInheritedDescriptors(int keep) {
  auto close_span = [](unsigned first, unsigned last) {
    // An empty span is nothing to do: with keep at 3 the first call below asks for 3 to 2.
    if (first > last || close_range(first, last, 0) == 0) return;
    // A kernel without close_range: the descriptors the process has, from /proc.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    // The numbers are gathered first and closed after the reading ends, since closing them
    // meanwhile would change the folder being read. The folder's own descriptor is left out
    // because closedir() closes it.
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
