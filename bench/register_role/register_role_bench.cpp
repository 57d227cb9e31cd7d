// SPDX-License-Identifier: GPL-3.0-or-later
// The register role as the session runs it at login: build/alvora JustRegister, from exec to
// exit, with alvora-notifyd running and one weekly alarm in the hive, so that every run reads
// the settings, computes the alarm and replaces the pending notification. Beside it, what the
// parts cost: a trivial program (process creation), an empty program that loads the same shared
// libraries (loading them), and the role's steps run in this process (the work itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/roles.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"

extern char** environ;

namespace {

// Runs the program to its end; false when it could not be started or failed.
bool RunToExit(const char* path, const char* argument, int expected_code) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
  pid_t child = -1;
  const int failed = posix_spawn(&child, path, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == expected_code;
}

// An isolated user with the service running, for the whole benchmark run.
class World {
 public:
  World() {
    char pattern[] = "/tmp/alvora-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root_ = pattern;
    for (const char* dir : {"home", "config", "state", "data", "run"})
      std::filesystem::create_directories(root_ + "/" + dir);
    std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    const std::string service = std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd";
    char* argv[] = {const_cast<char*>(service.c_str()), nullptr};
    if (posix_spawn(&service_, service.c_str(), nullptr, nullptr, argv, environ) != 0) std::abort();
    for (int i = 0; i < 500; ++i) {
      const int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
      if (fd >= 0) {
        close(fd);
        break;
      }
      usleep(10000);
    }
    SetDefaultSettings();
    Settings.Weekly[2] = AlarmSlot{1, 420};
    SaveSettings();
  }
  ~World() {
    alvora::notify::Request stop;
    stop.op = alvora::notify::Op::kStop;
    alvora::notify::Reply reply;
    if (!alvora::notify::Exchange(stop, &reply, alvora::notify::MonotonicMs() + 2000))
      kill(service_, SIGKILL);
    waitpid(service_, nullptr, 0);
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
  pid_t service_ = -1;
};

World& TheWorld() {
  static World world;
  return world;
}

void TimeRuns(benchmark::State& state, const char* path, const char* argument, int code) {
  TheWorld();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!RunToExit(path, argument, code)) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_RegisterRole(benchmark::State& state) {
  const std::string program = std::string(ALVORA_BUILD_DIR) + "/alvora";
  TimeRuns(state, program.c_str(), "JustRegister", 1);
}

void BM_SpawnTrivialProgram(benchmark::State& state) {
  TimeRuns(state, "/bin/true", "JustRegister", 0);
}

void BM_EmptyProgramWithTheLibraries(benchmark::State& state) {
  const std::string program = std::string(ALVORA_BUILD_DIR) + "/bench/register_role_libraries_only";
  TimeRuns(state, program.c_str(), "JustRegister", 0);
}

// The register role and a do-nothing QCoreApplication program, run in turn in one run so that the
// machine's load falls on both alike: each one's median and the ratio of the medians.
void BM_RegisterRoleAgainstQtCoreProgram(benchmark::State& state) {
  TheWorld();
  const std::string role = std::string(ALVORA_BUILD_DIR) + "/alvora";
  const std::string qtcore = std::string(ALVORA_BUILD_DIR) + "/bench/register_role_qtcore_only";
  std::vector<double> role_ms;
  std::vector<double> qtcore_ms;
  auto time_one = [](const std::string& path, const char* argument, int code, double* ms) {
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RunToExit(path.c_str(), argument, code);
    *ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ran;
  };
  for (auto _ : state) {
    for (int pair = 0; pair < 41; ++pair) {
      double a = 0;
      double b = 0;
      if (!time_one(role, "JustRegister", 1, &a) || !time_one(qtcore, nullptr, 0, &b)) {
        state.SkipWithError("a program failed");
        return;
      }
      role_ms.push_back(a);
      qtcore_ms.push_back(b);
    }
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double role_median = median(role_ms);
  const double qtcore_median = median(qtcore_ms);
  state.counters["role_ms"] = role_median;
  state.counters["qtcore_ms"] = qtcore_median;
  state.counters["ratio"] = role_median / qtcore_median;
}
BENCHMARK(BM_RegisterRoleAgainstQtCoreProgram)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

void BM_RegisterRoleStepsInProcess(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) benchmark::DoNotOptimize(RunRegisterRole());
}
BENCHMARK(BM_RegisterRoleStepsInProcess)->Unit(benchmark::kMillisecond);

// One run per repetition: the median of the repetitions is the figure to read.
BENCHMARK(BM_RegisterRole)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(101)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EmptyProgramWithTheLibraries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(101)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SpawnTrivialProgram)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(101)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
