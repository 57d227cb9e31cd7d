// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh per-user world for each test (XDG folders, a zone file of its own) and the real
// alvora-notifyd started in it, stopped and reaped at the end whatever happens.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/time.h"
#include "platform/base/types.h"

namespace notify_test {

// Polls the condition every 10 ms until it holds or the bound passes.
bool WaitUntil(const std::function<bool()>& condition, int bound_ms);

// A child process with stdout (and stderr, when asked) captured, else stderr appended to a log
// file; killed and reaped when it goes out of scope.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& log_path,
          bool capture_stdout = false, const std::function<void()>& in_child = {},
          bool capture_stderr = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once it ended within the bound; -1 if it did not (it is then still running).
  int Wait(int bound_ms);
  void Signal(int signal_number);
  // All that was captured, once the pipe ends within the bound (then ended() is true): a process
  // that inherited the pipe and still runs keeps it open.
  std::string Output(int bound_ms = 5000);
  bool ended() const { return ended_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string ServicePath() const;
  std::string RecordAppPath() const;                            // POSIX
  static std::u16string ProgramPath(const std::string& posix);  // backslash notation

  // Starts the service (prefix: a wrapper such as faketime) and waits until it listens.
  void StartService(const std::vector<std::string>& prefix = {},
                    const std::function<void()>& in_child = {});
  // "stop" over the socket, then waits for the process to end.
  void StopService();

  // The lines of "alvora-notifyd list" after its first (wake) line.
  std::vector<std::string> ListEntries();
  std::string WakeLine();
  std::vector<std::string> Records();  // lines of the record file
  std::string Log();

  // The local wall-clock time seconds from now, milliseconds zero.
  static SYSTEMTIME LocalIn(int64_t seconds, int64_t* instant = nullptr);
  HANDLE Set(HANDLE replace, const SYSTEMTIME& due, const std::u16string& app);
  HANDLE Set(HANDLE replace, const SYSTEMTIME& due) {
    return Set(replace, due, ProgramPath(RecordAppPath()));
  }

  std::string root_;
  std::string zone_;  // the service's zone file, TZ=":<zone_>"
  std::string record_;
  std::string log_;
  std::unique_ptr<Process> service_;
};

}  // namespace notify_test
