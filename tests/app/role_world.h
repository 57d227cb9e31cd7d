// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh per-user world for a test (HOME and the XDG folders in a temporary folder), the real
// alvora-notifyd started in it, and the built executables run in it; every child is stopped and
// reaped when the test ends, whatever happened.
#pragma once

#include "tests/support/child_process.h"

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace role_test {

// A child process with its stdout and stderr captured in files; killed and reaped when it goes.
using Child = alvora_test::ChildProcess;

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
