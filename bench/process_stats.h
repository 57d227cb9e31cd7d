// What another process costs, read from /proc: the benchmarks that watch a waiting process (the
// service, the alert between rings) read it before and after a window.
#pragma once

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

}  // namespace bench
