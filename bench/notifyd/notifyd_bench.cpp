// SPDX-License-Identifier: GPL-3.0-or-later
// What alvora-notifyd costs while it waits, and how soon after a due instant the program it starts
// is at work. Both in a private world (tests/e2e) with the real service and the real build/alvora.
//   BM_IdleService  the service waiting for an alarm an hour away, watched for --idle_seconds
//                   (default 60): its wake-ups (voluntary context switches of all its threads),
//                   its CPU time and its resident size;
//   BM_DueToStart   from a notification's due instant to the started alvora's first steps, one
//                   notification per repetition: exec_ms when the kernel opens the program file
//                   for the exec, lookup_ms when the alert role's first call (FindWindowW of the
//                   main window) opens the window layer's folder, and the time itself when its
//                   first registry call opens the hive (exec_to_registry_ms: the program's own
//                   share, from its exec to that read). Seen from outside through inotify, so
//                   the program runs as it always does, by a watcher that runs at real-time
//                   priority where it may (observer_fifo=1), so that its own wake-up on a busy
//                   machine is not counted.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_watch.h"
#include "tests/e2e/e2e_world.h"

namespace {

namespace fs = std::filesystem;

int idle_seconds = 60;

double RealtimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

e2e::World& SharedWorld() {
  static std::unique_ptr<e2e::World> world = [] {
    auto made = std::make_unique<e2e::World>();
    if (!made->ok() || !made->StartService()) std::fprintf(stderr, "notifyd_bench: no world\n");
    return made;
  }();
  return *world;
}

bool NotifyAtEpoch(e2e::World& world, time_t when) {
  tm local{};
  localtime_r(&when, &local);
  return world.NotifyAt(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

// The service of the world: the alvora-notifyd whose environment names the world's runtime folder.
pid_t ServiceProcess(const e2e::World& world) {
  std::error_code error;
  const std::string program = fs::canonical(ALVORA_BUILD_DIR "/alvora-notifyd", error).string();
  const std::string marker = "XDG_RUNTIME_DIR=" + world.root + "/run";
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_error;
    if (fs::read_symlink(entry.path() / "exe", link_error).string() != program) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (env.find(marker + '\0') != std::string::npos) return std::stoi(name);
  }
  return -1;
}

void BM_IdleService(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  const pid_t service = ServiceProcess(world);
  if (service < 0 || !NotifyAtEpoch(world, time(nullptr) + 3600)) {
    state.SkipWithError("no service, or the notification could not be set");
    return;
  }
  // Let the answer to the client and the re-armed wait settle first.
  usleep(500000);
  for (auto _ : state) {
    const bench::ThreadTotals before = bench::Totals(service);
    const double start = RealtimeSeconds();
    sleep(static_cast<unsigned>(idle_seconds));
    const bench::ThreadTotals after = bench::Totals(service);
    state.SetIterationTime(RealtimeSeconds() - start);
    state.counters["wakeups"] = static_cast<double>(after.wakeups - before.wakeups);
    state.counters["cpu_ms"] = 1000.0 * (after.cpu_seconds - before.cpu_seconds);
    state.counters["VmRSS_kB"] = static_cast<double>(bench::StatusKb(service, "VmRSS"));
  }
  state.counters["idle_s"] = idle_seconds;
}
BENCHMARK(BM_IdleService)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

// The three moments of a start, stamped with the wall clock as inotify reports them.
class StartWatch {
 public:
  StartWatch(const std::string& program, const std::string& window_folder,
             const std::string& hive_folder) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    program_ = inotify_add_watch(fd_, program.c_str(), IN_OPEN);
    window_ = inotify_add_watch(fd_, window_folder.c_str(), IN_OPEN | IN_ONLYDIR);
    hive_ = inotify_add_watch(fd_, hive_folder.c_str(), IN_OPEN | IN_ONLYDIR);
  }
  ~StartWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0 && program_ >= 0 && window_ >= 0 && hive_ >= 0; }

  // Forgets what happened before (the set-up's own registry calls).
  void Drain() {
    Read();
    exec = lookup = registry = -1;
  }
  // Until all three moments are seen or the bound passes; true when all were seen.
  bool WaitForAll(int bound_ms) {
    const double end = RealtimeSeconds() + bound_ms / 1000.0;
    while (exec < 0 || lookup < 0 || registry < 0) {
      const int left = static_cast<int>((end - RealtimeSeconds()) * 1000);
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) > 0) Read();
    }
    return true;
  }

  double exec = -1, lookup = -1, registry = -1;

 private:
  void Read() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      const double now = RealtimeSeconds();
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->wd == program_ && exec < 0) exec = now;
        // The folder itself (a listing), not a file in it (a mutex, a socket).
        if (event->wd == window_ && event->len == 0 && lookup < 0) lookup = now;
        if (event->wd == hive_ && event->len > 0 && std::string(event->name) == "registry.db" &&
            registry < 0)
          registry = now;
      }
    }
  }

  int fd_ = -1;
  int program_ = -1, window_ = -1, hive_ = -1;
};

void BM_DueToStart(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  // Nothing pending and nothing active: the started alert role loads, finds that nothing has
  // fired, sets no new alarm and ends, so that one start never overlaps the next.
  e2e::Firing nothing;
  nothing.fired = 0;
  if (!world.PrepareHive(nothing)) {
    state.SkipWithError("the hive could not be prepared");
    return;
  }
  const std::string window_folder = world.root + "/run/alvora";
  mkdir(window_folder.c_str(), 0700);
  StartWatch watch(ALVORA_BUILD_DIR "/alvora", window_folder, world.root + "/config/alvora");
  if (!watch.ok()) {
    state.SkipWithError("inotify could not watch the program, the runtime folder and the hive");
    return;
  }
  for (auto _ : state) {
    watch.Drain();
    time_t due = 0;
    bool seen = false;
    {
      const bench::PromptObserver observer;
      state.counters["observer_fifo"] = observer.active() ? 1 : 0;
      // The next whole second at least 0.3 s ahead: the set-up is done by then.
      due = static_cast<time_t>(RealtimeSeconds() + 1.3);
      if (!NotifyAtEpoch(world, due)) {
        state.SkipWithError("the notification could not be set");
        break;
      }
      seen = watch.WaitForAll(10000);
    }
    if (!seen) {
      state.SkipWithError("the program did not start and read the registry");
      world.KillProgramProcesses();
      break;
    }
    state.SetIterationTime(watch.registry - static_cast<double>(due));
    state.counters["exec_ms"] = 1000.0 * (watch.exec - static_cast<double>(due));
    state.counters["lookup_ms"] = 1000.0 * (watch.lookup - static_cast<double>(due));
    // The program's own share, whatever the service's wake-up cost.
    state.counters["exec_to_registry_ms"] = 1000.0 * (watch.registry - watch.exec);
    if (!e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 10000)) {
      state.SkipWithError("the started program did not end");
      world.KillProgramProcesses();
      break;
    }
  }
}
BENCHMARK(BM_DueToStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::sscanf(argv[i], "--idle_seconds=%d", &idle_seconds) == 1) continue;
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
