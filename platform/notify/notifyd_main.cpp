// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-notifyd: the per-user timed-notification service and its command line.
//   alvora-notifyd               serve in the foreground (the systemd user unit runs this)
//   alvora-notifyd --background  serve detached, logging to $XDG_STATE_HOME/alvora/notifyd.log;
//                                returns once the service listens (the on-demand start)
//   alvora-notifyd list          the pending notifications and registrations (starts the service)
//   alvora-notifyd stop          ends the running service
//   alvora-notifyd check         whether an alarm set now will ring (exit status 0 when it will)
//   alvora-notifyd --resume FD   (internal) run in the place of an instance whose file was replaced
//   alvora-notifyd --help | -h | --version
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/base/paths.h"
#include "platform/notify/client_start.h"
#include "platform/notify/protocol_io.h"
#include "platform/notify/service_capability.h"
#include "platform/notify/service_check.h"
#include "platform/notify/service_launch.h"
#include "platform/notify/service_loop.h"
#include "platform/notify/service_store.h"

namespace {

// The detached service must be listening within this time, or the starter hears of a failure.
constexpr int kStartBoundMs = 4000;

constexpr int kExitUsage = 2;

void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: alvora-notifyd [--background | list | stop | check]\n"
      "       alvora-notifyd --help | --version\n"
      "The timed-notification service of Alvora: it starts alvora when an alarm is due.\n"
      "\n"
      "  (no command)   serve in the foreground, as the systemd user unit runs it\n"
      "  --background   serve detached; returns once the service listens\n"
      "  list           show the pending notifications and registrations\n"
      "  stop           end the running service\n"
      "  check          tell whether an alarm set now will ring (exit status 0 when it will)\n"
      "  -h, --help     show this help and exit\n"
      "  --version      show the version and exit\n",
      out);
}

// A usage error: one line that says what is wrong, and where the usage is.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "alvora-notifyd: %s\nTry 'alvora-notifyd --help' for more information.\n",
               what.c_str());
  return kExitUsage;
}

int Background() {
  // The log is written into the state folder: a folder others may write into is refused before
  // anything is opened there, on the starter's stderr.
  const std::string state = alvora::notifyd::StateFilePath();
  if (const std::string refusal = alvora::notifyd::StateRefusal(state); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", alvora::notifyd::StateRefusalLine(state, refusal).c_str());
    return alvora::notifyd::kExitFailed;
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return alvora::notifyd::kExitFailed;
  pid_t child = fork();
  if (child < 0) return alvora::notifyd::kExitFailed;
  if (child == 0) {
    close(ready[0]);
    // A resident process holding its starter's descriptors keeps that starter's pipes open:
    // `alvora JustRegister | cat` would not end before the service does.
    alvora::notifyd::CloseInheritedDescriptors(ready[1]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (null > 2) close(null);
    }
    setsid();  // no controlling terminal, not in the starter's process group
    if (chdir("/") != 0) _exit(alvora::notifyd::kExitFailed);
    // The starter's stderr may be a terminal, or a pipe whose reader waits for its end: the
    // detached service keeps neither and logs to its file instead.
    std::string log = alvora::notifyd::LogFilePath();
    alvora::MakeDirs(log.substr(0, log.rfind('/')), 0700);
    int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) log_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (log_fd >= 0) {
      dup2(log_fd, 2);
      close(log_fd);
    }
    _exit(alvora::notifyd::RunService(ready[1]));
  }
  close(ready[1]);
  pollfd entry{ready[0], POLLIN, 0};
  char byte = 0;
  bool listening = poll(&entry, 1, kStartBoundMs) == 1 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return listening ? 0 : alvora::notifyd::kExitFailed;
}

int List() {
  alvora::notify::Request request;
  request.op = alvora::notify::Op::kList;
  alvora::notify::Reply reply;
  if (alvora::notify::CallService(request, &reply) != 0) {
    std::fprintf(stderr, "alvora-notifyd: the service cannot be reached\n");
    return 1;
  }
  std::fputs(reply.text.c_str(), stdout);
  return 0;
}

int Stop() {
  alvora::notify::Request request;
  request.op = alvora::notify::Op::kStop;
  alvora::notify::Reply reply;
  if (!alvora::notify::Exchange(request, &reply, alvora::notify::MonotonicMs() + 5000)) {
    if (errno == ENOENT || errno == ECONNREFUSED) {
      std::fprintf(stderr, "alvora-notifyd: not running\n");
      return 0;
    }
    std::fprintf(stderr, "alvora-notifyd: the service cannot be reached: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc == 2 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("alvora-notifyd %s\n", ALVORA_VERSION);
    return 0;
  }
  // The check says it among the rest; everything else stops here, before serving or starting a
  // service that would carry the excess.
  if (command != "check") {
    const std::string excess = alvora::notifyd::ExcessCapabilities();
    if (!excess.empty()) {
      std::fprintf(stderr, "%s\n", alvora::notifyd::RefusalLine(excess).c_str());
      return alvora::notifyd::kExitFailed;
    }
  }
  if (argc == 1) return alvora::notifyd::RunService(-1);
  // The previous instance, whose executable was replaced, runs this one in its place.
  if (argc == 3 && command.empty() && std::string(argv[1]) == "--resume") {
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || fd < 3 || fd > 65535)
      return UsageError("--resume needs a descriptor number from 3 to 65535");
    return alvora::notifyd::RunService(-1, static_cast<int>(fd));
  }
  if (argc != 2) return UsageError("one command at most, found " + std::to_string(argc - 1));
  if (command == "--background") return Background();
  if (command == "list") return List();
  if (command == "stop") return Stop();
  if (command == "check") return alvora::notifyd::ExecHealthCheck();
  return UsageError("unknown command '" + command + "'");
}
