// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace alvora_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& out_path,
                           const std::string& err_path) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn; the null pushed afterwards marks
  // the end of the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // args[0] must be a path, as PATH is not searched. After a failed spawn pid_ is -1, which the
  // other methods take as no child.
  if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

ChildProcess::~ChildProcess() {
  // Once the child is reaped its number may belong to another process, so it must not be
  // signalled.
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool ChildProcess::Exited(int* exit_code) {
  if (pid_ <= 0) return false;
  if (!reaped_) {
    // With WNOHANG the call returns 0 while the child still runs. A child can be reaped only once,
    // so status_ keeps the result for later calls.
    if (waitpid(pid_, &status_, WNOHANG) != pid_) return false;
    reaped_ = true;
  }
  *exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  return true;
}

int ChildProcess::Wait(int bound_ms) {
  int exit_code = -1;
  // Only the naps are counted: a bound of 10 allows five of 2 ms. Even a bound of 0 gets one
  // check.
  for (int waited = 0; !Exited(&exit_code); waited += 2) {
    if (pid_ <= 0 || waited >= bound_ms) return -1;
    usleep(2000);
  }
  return exit_code;
}

}  // namespace alvora_test
