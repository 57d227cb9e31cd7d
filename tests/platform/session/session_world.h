// SPDX-License-Identifier: GPL-3.0-or-later
// A session of the tests' own: a private session bus and a private bus in the system bus's place
// (their addresses become the process's), and the desktop's services of fake_session on them.
// Qt connects a process to each bus once and keeps that connection, so the buses live as long as
// the process and every test of it uses the same two; each test has the services of its own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace session_test {

// A child with its stdin and stdout on pipes; killed and reaped at the end.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
  }

  // The next line of its output, or "" when none came within the bound (0: only what is there).
  std::string ReadLine(int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      // A bound of 0 still takes what has come.
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) {
        if (left <= 0) return "";
        continue;
      }
      char chunk[512];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffer_;
};

class SessionWorld {
 public:
  // Both buses (the process's, started by its first world); false when one could not be started.
  bool StartBuses() {
    static const std::string session = StartBus();
    static const std::string system = StartBus();
    if (session.empty() || system.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system.c_str(), 1);
    return true;
  }

  // fake_session owning the services named (see fake_session.cpp); null unless it is ready.
  Child* StartServices(std::vector<std::string> words) {
    words.insert(words.begin(), std::string(ALVORA_BUILD_DIR) + "/tests/fake_session");
    services_ = std::make_unique<Child>(words);
    return services_->ReadLine() == "ready" ? services_.get() : nullptr;
  }

 private:
  // Its address; the bus ends with the process.
  static std::string StartBus() {
    static std::vector<std::unique_ptr<Child>> buses;
    buses.push_back(std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}));
    return buses.back()->ReadLine();
  }

  std::unique_ptr<Child> services_;
};

}  // namespace session_test
