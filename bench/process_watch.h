// SPDX-License-Identifier: GPL-3.0-or-later
// Watching another process: what it costs while it waits, read from /proc before and after a
// window (the service, the alert between rings), and a prompt observer for the moments it reaches.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// Summed over every thread of the process: seconds on a CPU and voluntary context switches
// (each a wake-up after a wait).
struct ThreadTotals {
  double cpu_seconds = 0;
  long long wakeups = 0;
};

inline ThreadTotals Totals(pid_t pid) {
  ThreadTotals totals;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) totals.cpu_seconds += static_cast<double>(on_cpu_ns) / 1e9;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        totals.wakeups += std::stoll(line.substr(line.find(':') + 1));
    }
  }
  return totals;
}

// A field of the process's status file in kB (VmRSS, VmHWM); -1 when it cannot be read.
inline long StatusKb(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// The process's proportional set size in kB (its share of what it maps with others, from
// smaps_rollup); -1 when it cannot be read.
inline long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  return -1;
}

// The observer's own wake-up must not be in a figure: on a busy machine an ordinary thread that
// waits in poll() for an event may run milliseconds after it. While this lives, the calling thread
// runs under SCHED_FIFO where that is allowed (root, CAP_SYS_NICE); the processes it starts do not
// inherit it. active() tells whether it could, so that a figure can say how it was taken.
class PromptObserver {
 public:
  PromptObserver() {
    sched_param fifo{};
    fifo.sched_priority = 1;
    active_ = sched_getparam(0, &saved_) == 0 && (policy_ = sched_getscheduler(0)) >= 0 &&
              sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &fifo) == 0;
  }
  ~PromptObserver() {
    if (active_) sched_setscheduler(0, policy_, &saved_);
  }
  PromptObserver(const PromptObserver&) = delete;
  PromptObserver& operator=(const PromptObserver&) = delete;
  bool active() const { return active_; }

 private:
  sched_param saved_{};
  int policy_ = SCHED_OTHER;
  bool active_ = false;
};

}  // namespace bench
