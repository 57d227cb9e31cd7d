// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/client_start.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/notify/protocol_io.h"

extern char** environ;

namespace alvora::notify {
namespace {

// A start of the service and the call together stay well below a human's patience; scheduling an
// alarm must never hang the program.
constexpr int64_t kCallBoundMs = 5000;

bool NoServiceListens() {
  return errno == ENOENT || errno == ECONNREFUSED;
}

// A service holds the socket but did not answer within the bound, or its queue of connections is
// full: it is stopped (SIGSTOP, a debugger, a frozen cgroup) or hangs.
bool ServiceHoldsOut() {
  return errno == ETIMEDOUT || errno == EAGAIN;
}

}  // namespace

std::string ServiceExecutablePath() {
  // The installed path even after an upgrade replaced the running file: the service beside it.
  const std::string self = ExecutablePosixPath();
  size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1) + "alvora-notifyd";
}

bool StartService() {
  std::string path = ServiceExecutablePath();
  if (path.empty() || access(path.c_str(), X_OK) != 0) return false;

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  // Whatever the caller holds open without close-on-exec (its output pipe, a harness's descriptor
  // from further up) would be held by the resident service, and a reader waiting for its end
  // would wait as long as the service runs.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_init(&attributes);
  // The caller's blocked or ignored signals (a Qt program, a test) must not reach the service.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char* argv[] = {path.data(), const_cast<char*>("--background"), nullptr};
  pid_t child = -1;
  int failed = posix_spawn(&child, path.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;

  // The first process only waits (bounded) for its detached child to listen, then exits.
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return errno == ECHILD;  // the caller reaps children itself (SIGCHLD ignored)
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint32_t CallService(const Request& request, Reply* reply) {
  int64_t deadline = MonotonicMs() + kCallBoundMs;
  if (Exchange(request, reply, deadline)) return reply->error;
  if (ServiceHoldsOut()) return ERROR_SERVICE_REQUEST_TIMEOUT;
  if (!NoServiceListens() || !StartService()) return ERROR_SERVICE_NOT_ACTIVE;
  while (MonotonicMs() < deadline) {
    if (Exchange(request, reply, deadline)) return reply->error;
    if (!NoServiceListens())
      return ServiceHoldsOut() ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // The start said a service runs (its lock is held) or came up, and none answered in time: the
  // lock's holder does not serve, or the new service hangs.
  return ERROR_SERVICE_REQUEST_TIMEOUT;
}

}  // namespace alvora::notify
