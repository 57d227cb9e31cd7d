// SPDX-License-Identifier: GPL-3.0-or-later
// A test about what a process has before its first use of something process-wide (a window class
// registered, Qt's session bus connected) holds only in a process that has not used it yet: run
// whole, the binary's earlier tests have. Such a test runs itself again, alone, in a fresh process
// of the same binary, and takes that run's result as its own.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// True in the fresh process, where the test goes on. Elsewhere it runs the current test there,
// waits at most bound_ms for it, adds a failure with its output unless it passed, and answers
// false: the caller returns.
inline bool InFreshProcess(int bound_ms = 120000) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  constexpr const char* kMarker = "ALVORA_TEST_FRESH_PROCESS";
  if (const char* fresh = std::getenv(kMarker); fresh && name == fresh) return true;

  char path[] = "/tmp/alvora-fresh-XXXXXX";
  const int out = mkstemp(path);
  if (out < 0) {
    ADD_FAILURE() << "no file for the fresh process's output";
    return false;
  }
  unlink(path);
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + name};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {std::string(kMarker) + "=" + name};
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind(std::string(kMarker) + "=", 0) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string said;
  char chunk[4096];
  for (ssize_t got; (got = pread(out, chunk, sizeof chunk, static_cast<off_t>(said.size()))) > 0;) {
    said.append(chunk, static_cast<size_t>(got));
  }
  close(out);
  EXPECT_TRUE(spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              said.find("[  PASSED  ] 1 test.") != std::string::npos)
      << "alone in a fresh process:\n"
      << said;
  return false;
}

}  // namespace test_support
