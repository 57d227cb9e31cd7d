// SPDX-License-Identifier: GPL-3.0-or-later
// A process a test starts: an argument vector (never a shell), its output in files, and a
// guarantee that it is gone when the test is, whatever the test's assertions did.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace alvora_test {

class ChildProcess {
 public:
  // stdin is /dev/null; stdout replaces out_path, stderr is appended to err_path.
  ChildProcess(const std::vector<std::string>& argv, const std::string& out_path,
               const std::string& err_path);
  // Killed (SIGKILL) and reaped unless it was reaped already.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once it ended within the bound; -1 when it did not, or a signal ended it.
  int Wait(int bound_ms);
  // True, with the exit code (-1 for a signal), once it has ended; never waits.
  bool Exited(int* exit_code);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace alvora_test
