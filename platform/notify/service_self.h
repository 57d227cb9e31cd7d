// SPDX-License-Identifier: GPL-3.0-or-later
// The service's own executable: a package upgrade replaces it (the service then runs the new one
// in its own place, handing over what it holds) and a removal takes it away (the service ends).
// Seen through inotify on its folder, so that waiting costs nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/notify/service_state.h"

namespace alvora::notifyd {

class SelfWatch {
 public:
  enum class Fate {
    kSame,      // still the running file
    kReplaced,  // another executable file stands at its path, or the file now grants more
    kRemoved,   // nothing can be run at its path
  };

  // Watches the folder of the running executable on inotify_fd; false when it cannot be watched.
  bool Begin(int inotify_fd);
  // Whether an inotify buffer holds an event of the executable or its folder.
  bool EventIn(const char* buffer, ssize_t length) const;
  // What stands at the executable's path now. A running service that cannot wake the machine
  // takes a capability granted to its file since it started (a package's postinst sets it after
  // unpacking) by running the file again.
  Fate Look(bool wakes_machine) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string name_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int watch_ = -1;
};

// What a service hands to the executable it runs in its place, in one memory file: the open lock
// and listening socket (so no request is lost: those that arrive meanwhile wait in its backlog),
// the applications started and still watched, and the whole state, which may be newer than the
// file while the disk is full.
struct HandOver {
  struct Run {
    uint32_t handle = 0;
    pid_t pid = -1;
    int starts = 0;
    int64_t retry_in_ms = 0;  // while pid is -1
  };
  int lock_fd = -1;
  int listen_fd = -1;
  bool unsaved = false;
  bool unsaved_claimed = false;
  int unsaved_errno = 0;
  std::vector<Run> runs;
  State state;
};

std::string EncodeHandOver(const HandOver& handed);
bool DecodeHandOver(const std::string& text, HandOver* handed);

// Runs path in this process (the same pid, so the started applications stay its children) with
// "--resume <fd>": the lock and the socket stay open across it. Comes back only when that failed,
// with everything as it was and errno set.
void ExecuteInPlace(const std::string& path, const HandOver& handed);
// The hand-over of the process that ran this one in its place; the descriptor is closed.
bool ReceiveHandOver(int fd, HandOver* handed);

}  // namespace alvora::notifyd
