// A fresh per-user world for a test (HOME and the XDG folders in a temporary folder), the real
// alvora-notifyd started in it, and the built executables run in it; every child is stopped and
// reaped when the test ends, whatever happened.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace role_test {

// A child process with its stdout and stderr captured in files; killed and reaped when it goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& out_path,
        const std::string& err_path);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once it ended within the bound; -1 if it did not or was killed by a signal.
  int Wait(int bound_ms);
  // True, with the exit code (-1 for a signal), once it has ended; never waits.
  bool Exited(int* exit_code);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};

class RoleWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void StartService();
  void StopService();
  // "alvora-notifyd list" without its first line: notifications and event registrations.
  std::vector<std::string> ServiceList();
  // Runs an executable of the build folder to its end (bounded).
  RunResult RunBuilt(const std::string& name, const std::vector<std::string>& args);

  // The arguments of the Exec line of a desktop entry, unquoted by the desktop-entry rules.
  static std::vector<std::string> ExecArguments(const std::string& entry_path);
  static std::string ReadFile(const std::string& path);

  std::string root_;
  std::string service_log_;
  std::string zone_;  // TZ=":<zone_>", a copy of UTC at the start

 private:
  Child* service_ = nullptr;
};

}  // namespace role_test
