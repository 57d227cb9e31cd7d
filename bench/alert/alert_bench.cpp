// The alert as the user's system runs it, with the real alvora-notifyd, build/alvora, no display
// and ALSA's file plugin as the default device:
//   BM_DueToFirstSample  from the notification's due instant to the first byte of the first
//                        ring in the plugin's file (each repetition one firing);
//   BM_WaitingAlert      what the alert costs while it waits for its next ring: CPU share and
//                        resident size over a few seconds.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;

e2e::World& SharedWorld() {
  static std::unique_ptr<e2e::World> world = [] {
    auto made = std::make_unique<e2e::World>();
    if (!made->ok() || !made->StartService()) std::fprintf(stderr, "alert_bench: no world\n");
    return made;
  }();
  return *world;
}

double RealtimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// A firing that rings once, due at the epoch second `due`, prepared in the hive.
bool PrepareRingingFiring(e2e::World& world, time_t due, int times, int every) {
  tm local{};
  localtime_r(&due, &local);
  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min, local.tm_sec);
  firing.this_week_minute = local.tm_hour * 60 + local.tm_min;
  firing.weekly_minute = -1;
  firing.times = times;
  firing.every = every;
  firing.volume = 2;
  if (!world.PrepareHive(firing)) return false;
  return world.NotifyAt(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

bool Dismiss(e2e::World& world) {
  world.Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "0x0111", "32795"});
  return e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 5000);
}

void BM_DueToFirstSample(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  for (auto _ : state) {
    std::filesystem::remove(world.out_path);
    // The next whole second at least half a second ahead, so that the set-up is done by then.
    const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
    if (!PrepareRingingFiring(world, due, 1, 60)) {
      state.SkipWithError("the firing could not be prepared");
      break;
    }
    double arrived = 0;
    const bool rang = e2e::WaitFor(
        [&] {
          std::error_code error;
          if (std::filesystem::file_size(world.out_path, error) == 0 || error) return false;
          arrived = RealtimeSeconds();
          return true;
        },
        15000, 1);
    if (!rang) {
      state.SkipWithError("the alert did not ring");
      world.KillProgramProcesses();
      break;
    }
    state.SetIterationTime(arrived - static_cast<double>(due));
    if (!Dismiss(world)) {
      state.SkipWithError("the alert did not end on Dismiss");
      world.KillProgramProcesses();
      break;
    }
  }
}
BENCHMARK(BM_DueToFirstSample)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(12);

// Nanoseconds on a CPU, summed over every thread of the process.
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long on_cpu_ns = 0;
    if (in >> on_cpu_ns) total += static_cast<double>(on_cpu_ns) / 1e9;
  }
  return total;
}

// A field of the process's status file, in kB.
long StatusKb(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

void BM_WaitingAlert(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  const double window_s = 4.0;
  for (auto _ : state) {
    std::filesystem::remove(world.out_path);
    const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
    // Ten rings a minute apart: after the first one the alert waits for the second.
    if (!PrepareRingingFiring(world, due, 10, 60)) {
      state.SkipWithError("the firing could not be prepared");
      break;
    }
    std::vector<pid_t> alert;
    const bool rang = e2e::WaitFor(
        [&] {
          std::error_code error;
          if (std::filesystem::file_size(world.out_path, error) == 0 || error) return false;
          alert = world.ProgramProcesses();
          return alert.size() == 1;
        },
        15000, 5);
    if (!rang) {
      state.SkipWithError("the alert did not ring");
      world.KillProgramProcesses();
      break;
    }
    // Let the first ring's sound run out, then watch the waiting alert.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const pid_t pid = alert[0];
    const double cpu_before = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window_s));
    const double cpu_after = CpuSeconds(pid);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    state.counters["cpu_percent"] = 100.0 * (cpu_after - cpu_before) / elapsed;
    state.counters["rss_MB"] = StatusKb(pid, "VmRSS") / 1024.0;
    state.counters["peak_rss_MB"] = StatusKb(pid, "VmHWM") / 1024.0;
    if (!Dismiss(world)) {
      state.SkipWithError("the alert did not end on Dismiss");
      world.KillProgramProcesses();
      break;
    }
  }
}
BENCHMARK(BM_WaitingAlert)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
