// SPDX-License-Identifier: GPL-3.0-or-later
// A private message bus with the fake ModemManager on it, for tests of the line calls over
// D-Bus. Both processes are killed and reaped when the fixture goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Gives a test its own message bus and a scripted modem process, and points the process at them
// through DBUS_SYSTEM_BUS_ADDRESS. PrivateHome supplies the folder that holds the socket and the
// log; ModemBus starts the daemon and then the fake as ChildProcess objects, waiting after each
// start until it shows itself. What the fake was asked comes back through its log file. The
// variables belong to the whole process, so use one fixture at a time, and check Ready() before
// relying on the bus.
extern char** environ;

namespace alvora_test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, bool quiet = false) {
    std::vector<char*> args;
    // posix_spawn wants char* entries and a closing null pointer. The pointers borrow the caller's
    // strings, which outlive the call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is standard error; only the child's copy is redirected.
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No PATH search happens here, so argv[0] must be a path. After a failure the pid is
    // unspecified, hence the reset to -1.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    // Needed before kill: a pid of -1 would signal every process the user may signal, and 0 the
    // test's own process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

template <class Condition>
bool WaitFor(Condition condition) {
  // The steady clock keeps the limit right when the wall clock is set. The condition is tested at
  // least once, before the first sleep.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A file that does not exist yet gives an empty list, so a caller can poll for it.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh folder for the per-user variables, the bus socket and the fake's log.
class PrivateHome {
 public:
  PrivateHome() {
    char pattern[] = "/tmp/alvora-device-XXXXXX";
    dir_ = mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      setenv(name, dir_.c_str(), 1);
  }
  ~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// Where no bus answers: DBUS_SYSTEM_BUS_ADDRESS names a socket nobody listens on.
class NoSystemBus {
 public:
  NoSystemBus() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home_.Dir() + "/bus").c_str(), 1);
  }
  ~NoSystemBus() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

 private:
  PrivateHome home_;
};

class ModemBus {
 public:
  // options: the fake's own (refuse-enable, refuse-register, hold-enable, no-modem).
  ModemBus(int state, unsigned power, std::vector<std::string> options = {})
      : address_("unix:path=" + home_.Dir() + "/bus"),
        log_(home_.Dir() + "/modem.log"),
        daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--address=" + address_},
                true) {
    // The socket file appears once the daemon has bound its address. Leaving here keeps ready_
    // false and the bus variable unset.
    if (!daemon_.Started() ||
        !WaitFor([this] { return access((home_.Dir() + "/bus").c_str(), F_OK) == 0; }))
      return;
    std::vector<std::string> argv = {ALVORA_BUILD_DIR "/tests/fake-modem-manager", address_, log_,
                                     std::to_string(state), std::to_string(power)};
    argv.insert(argv.end(), options.begin(), options.end());
    fake_ = std::make_unique<ChildProcess>(argv);
    // A half-written first line is not equal to "ready" and is simply read again 10 ms later.
    ready_ = fake_->Started() && WaitFor([this] {
               auto lines = ReadLines(log_);
               return !lines.empty() && lines.front() == "ready";
             });
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~ModemBus() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

  bool Ready() const { return ready_; }
  // The requests that changed or asked to change the modem, in order.
  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    // rfind from position 0 is a prefix test, so the opening "ready" line is left out.
    for (const std::string& line : ReadLines(log_))
      if (line.rfind("Enable", 0) == 0 || line.rfind("Register", 0) == 0) requests.push_back(line);
    return requests;
  }

 private:
  // The order of the members matters: the address, the log path and the daemon's arguments are
  // built from home_. Destruction runs backwards, so the fake ends first, then the daemon, and the
  // folder goes last.
  PrivateHome home_;
  std::string address_;
  std::string log_;
  ChildProcess daemon_;
  std::unique_ptr<ChildProcess> fake_;
  bool ready_ = false;
};

}  // namespace alvora_test
