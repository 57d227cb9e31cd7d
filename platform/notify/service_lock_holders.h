// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds the lock files of the runtime folder: the service's one-instance lock and the program's
// schedule lock. Read from the kernel's table of file locks (/proc/locks), for the health check.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace alvora::notifyd {

struct LockHolder {
  pid_t pid = 0;         // 0: a process outside this process's pid namespace
  std::string name;      // its command name, empty when it cannot be read
  bool stopped = false;  // stopped by a signal or a debugger (state T or t)
};

// The processes holding an exclusive flock on the file (none when it does not exist).
std::vector<LockHolder> ExclusiveHolders(const std::string& path);

// "process 1234 (flock)", "process 1234 (alvora-notifyd, stopped)".
std::string DescribeHolder(const LockHolder& holder);

// What the check says of the schedule lock when any of its files is held exclusively by a process
// that is not inside a step of its own at this moment; empty when nothing holds it.
std::string ScheduleLockReport();

}  // namespace alvora::notifyd
