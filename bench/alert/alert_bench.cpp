// SPDX-License-Identifier: GPL-3.0-or-later
// The alert as the user's system runs it, with the real alvora-notifyd, build/alvora, no display
// and ALSA's file plugin as the default device:
//   BM_DueToFirstSample  from the notification's due instant to the first byte of the first
//                        ring in the plugin's file (each repetition one firing), seen through
//                        inotify by a watcher at real-time priority where it may;
//   BM_WaitingAlert      what the alert costs while it waits for its next ring: CPU share,
//                        wake-ups and resident size over a minute between two rings.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_watch.h"
#include "tests/e2e/e2e_world.h"

namespace {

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

uintmax_t PlayedBytes(const e2e::World& world) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(world.out_path, error);
  return error ? 0 : size;
}

// The wall clock when the first byte reaches the plugin's file, or -1 when none did within the
// bound: an inotify watch on the world's folder, read by a prompt observer.
double FirstSampleArrival(const e2e::World& world, int bound_ms) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return -1;
  const std::string name = std::filesystem::path(world.out_path).filename().string();
  double arrived = -1;
  if (inotify_add_watch(fd, world.root.c_str(), IN_MODIFY | IN_CLOSE_WRITE) >= 0) {
    const bench::PromptObserver observer;
    const double end = RealtimeSeconds() + bound_ms / 1000.0;
    while (arrived < 0) {
      const int left = static_cast<int>((end - RealtimeSeconds()) * 1000);
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      const double now = RealtimeSeconds();
      alignas(inotify_event) char buffer[4096];
      bool touched = false;
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->len > 0 && name == event->name) touched = true;
        }
      }
      // Opening the file may touch it before anything is written.
      if (touched && PlayedBytes(world) > 0) arrived = now;
    }
  }
  close(fd);
  return arrived;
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
    const double arrived = FirstSampleArrival(world, 15000);
    if (arrived < 0) {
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
    ->Repetitions(12)
    ->ReportAggregatesOnly();

// Taken by this process as one stopped inside its step would hold it: the schedule lock's guard
// (0), the lock itself (1), the hive in an exclusive transaction (2). -1 for the hive's handle.
class Hold {
 public:
  Hold(const e2e::World& world, int64_t kind) {
    const std::string lock = world.root + "/run/alvora/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_";
    if (kind < 2) {
      std::filesystem::create_directories(world.root + "/run/alvora");
      fd_ = open((lock + (kind == 0 ? ".guard" : ".owner")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                 0600);
      held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
    } else if (sqlite3_open((world.root + "/config/alvora/registry.db").c_str(), &db_) ==
               SQLITE_OK) {
      held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
  }
  ~Hold() {
    if (fd_ >= 0) close(fd_);
    if (db_) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
    }
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

// The same while another process holds what the alert's bookkeeping needs, for the whole ring.
void BM_DueToFirstSampleHeld(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  for (auto _ : state) {
    std::filesystem::remove(world.out_path);
    const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
    if (!PrepareRingingFiring(world, due, 1, 60)) {
      state.SkipWithError("the firing could not be prepared");
      break;
    }
    double arrived = -1;
    {
      const Hold hold(world, state.range(0));
      if (!hold.held()) {
        state.SkipWithError("could not take the hold");
        break;
      }
      arrived = FirstSampleArrival(world, 30000);
    }
    if (arrived < 0) {
      state.SkipWithError("the alert did not ring while the hold lasted");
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
BENCHMARK(BM_DueToFirstSampleHeld)
    ->ArgName("guard0_lock1_hive2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The alert between two rings, watched for a whole minute: the wait is what it does most of its
// life, and a shorter window sees at most one wake-up or none.
void BM_WaitingAlert(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  constexpr int kWindowSeconds = 60;
  // The second ring comes well after the window: the first ring's sound and its settling fit in
  // the margin.
  constexpr int kEverySeconds = kWindowSeconds + 15;
  for (auto _ : state) {
    std::filesystem::remove(world.out_path);
    const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
    if (!PrepareRingingFiring(world, due, 2, kEverySeconds)) {
      state.SkipWithError("the firing could not be prepared");
      break;
    }
    std::vector<pid_t> alert;
    const bool rang = e2e::WaitFor(
        [&] {
          if (PlayedBytes(world) == 0) return false;
          alert = world.ProgramProcesses();
          return alert.size() == 1;
        },
        15000, 5);
    // The first ring's sound has run out when nothing more reaches the device for a second.
    uintmax_t played = 0;
    int still_ms = 0;
    const bool quiet = rang && e2e::WaitFor(
                                   [&] {
                                     const uintmax_t now = PlayedBytes(world);
                                     still_ms = now == played ? still_ms + 50 : 0;
                                     played = now;
                                     return still_ms >= 1000;
                                   },
                                   15000, 50);
    if (!quiet) {
      state.SkipWithError(rang ? "the first ring did not end" : "the alert did not ring");
      world.KillProgramProcesses();
      break;
    }
    const pid_t pid = alert[0];
    const bench::ThreadTotals before = bench::Totals(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
    const bench::ThreadTotals after = bench::Totals(pid);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (PlayedBytes(world) != played) {
      state.SkipWithError("a ring sounded inside the window");
      world.KillProgramProcesses();
      break;
    }
    state.SetIterationTime(elapsed);
    state.counters["cpu_percent"] = 100.0 * (after.cpu_seconds - before.cpu_seconds) / elapsed;
    state.counters["cpu_ms"] = 1000.0 * (after.cpu_seconds - before.cpu_seconds);
    state.counters["wakeups"] = static_cast<double>(after.wakeups - before.wakeups);
    state.counters["rss_MB"] = bench::StatusKb(pid, "VmRSS") / 1024.0;
    state.counters["peak_rss_MB"] = bench::StatusKb(pid, "VmHWM") / 1024.0;
    if (!Dismiss(world)) {
      state.SkipWithError("the alert did not end on Dismiss");
      world.KillProgramProcesses();
      break;
    }
  }
}
BENCHMARK(BM_WaitingAlert)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
