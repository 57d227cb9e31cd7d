// SPDX-License-Identifier: GPL-3.0-or-later
// The alert as the user's system runs it, with the real alvora-notifyd, build/alvora, no display
// and ALSA's file plugin as the default device:
//   BM_DueToFirstSample  from the notification's due instant to the first byte of the first
//                        ring in the plugin's file (each repetition one firing), seen through
//                        inotify by a watcher at real-time priority where it may;
//   BM_WaitingAlert      what the alert costs while it waits for its next ring: CPU share,
//                        wake-ups and resident size over a minute between two rings;
//   BM_DueToFirstSampleOnAPacedDevice
//                        the same first ring on a person's desk (Xvfb, openbox, a session bus)
//                        through a sound server that plays in real time, as a sound card does:
//                        due -> first sample, the main thread's CPU when the alert opened the
//                        device, the alert's CPU over its first second and its proportional set
//                        size then, median and slowest over a dozen firings. In front of a
//                        paced device the file plugin passes a period on once the server has
//                        taken one, so the first sample shows as the server starts playing it,
//                        a period (50 ms) after the alert's first write. Beside it, aplay of the
//                        same sound started at the due second on the same device, and the ratio;
//   BM_DueToFirstSampleWithSlowSyncs
//                        due -> first sample on the file plugin with every sync of the disk
//                        500 ms late, beside the plain one, firing by firing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/alert/paced_sound.h"
#include "bench/process_watch.h"
#include "tests/e2e/e2e_world.h"
#include "tests/support/child_process.h"
#include "tests/support/desk.h"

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
// bound: an inotify watch on the world's folder, read by a prompt observer. seen, if given, is
// called at once on each change of the file, with whether it holds sound yet.
double FirstSampleArrival(const e2e::World& world, int bound_ms,
                          const std::function<void(bool)>& seen = nullptr) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return -1;
  const std::string name = std::filesystem::path(world.out_path).filename().string();
  double arrived = -1;
  if (inotify_add_watch(fd, world.root.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE) >= 0) {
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
      if (!touched) continue;
      const bool sound = PlayedBytes(world) > 0;
      if (sound) arrived = now;
      if (seen) seen(sound);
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Slowest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// The floor beside the alert: aplay of the same sound, started by this process at the due second
// with the alert's own device set-up (a 200 ms buffer of 50 ms periods), into the world's default
// device, the alert's. What the alert adds to that is the program's own start and its decision.
double AplayAtTheDueSecond(e2e::World& world, std::string* error) {
  std::filesystem::remove(world.out_path);
  const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
  std::unique_ptr<alvora_test::ChildProcess> play;
  std::thread starter([&] {
    const timespec at = {due, 0};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    play = std::make_unique<alvora_test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/aplay", "-q", "-B", "200000", "-F", "50000",
                                 std::string(ALVORA_SOURCE_DIR) + "/res/sounds/default.wav"},
        "/dev/null", world.root + "/aplay.err");
  });
  const double arrived = FirstSampleArrival(world, 15000);
  starter.join();
  if (play->Wait(10000) != 0) *error = "aplay did not play the sound";
  if (arrived < 0) *error = "aplay did not reach the device";
  return 1000 * (arrived - static_cast<double>(due));
}

// One firing on the file plugin: due -> first sample in ms, or a reason it gave none.
bool RingOnFile(e2e::World& world, double* due_to_first_ms, std::string* error) {
  std::filesystem::remove(world.out_path);
  const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
  if (!PrepareRingingFiring(world, due, 1, 60)) {
    *error = "the firing could not be prepared";
    return false;
  }
  // A slow disk keeps the bookkeeping after the ring busy for seconds.
  const double arrived = FirstSampleArrival(world, 15000);
  if (arrived < 0) {
    *error = "the alert did not ring";
    world.KillProgramProcesses();
    return false;
  }
  *due_to_first_ms = 1000 * (arrived - static_cast<double>(due));
  if (!e2e::WaitFor(
          [&] {
            world.Run(
                {"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "0x0111", "32795"});
            return world.ProgramProcesses().empty();
          },
          20000, 200)) {
    *error = "the alert did not end on Dismiss";
    world.KillProgramProcesses();
    return false;
  }
  return true;
}

// The same first ring with every sync of the program's disk 500 ms late (a slow SD card, a busy
// disk), beside the plain one and aplay of the same sound in the same run, firing by firing: the
// program preloads a library of this benchmark's own that delays fdatasync and fsync after they
// return (as strace's delay_exit does, without tracing the rest of the process). The service runs
// it with the library in its environment only for the slowed firings, so the plain ones load
// nothing more.
void BM_DueToFirstSampleWithSlowSyncs(benchmark::State& state) {
  e2e::World& world = SharedWorld();
  const std::vector<std::string> slowed = {"/usr/bin/env", "LD_PRELOAD=" ALVORA_SLOW_SYNC,
                                           "ALVORA_SLOW_SYNC_MS=500"};
  std::vector<double> plain, slow, aplay;
  std::string error;
  for (auto _ : state) {
    for (int firing = 0; firing < 10 && error.empty(); ++firing) {
      for (const bool slow_syncs : {false, true}) {
        world.StopService();
        if (!world.StartService(slow_syncs ? slowed : std::vector<std::string>{})) {
          error = "the service did not start";
          break;
        }
        double ms = 0;
        if (!RingOnFile(world, &ms, &error)) break;
        (slow_syncs ? slow : plain).push_back(ms);
      }
      if (error.empty()) aplay.push_back(AplayAtTheDueSecond(world, &error));
    }
  }
  world.StopService();
  if (!world.StartService()) error = "the service did not start again";
  if (!error.empty() || plain.empty() || slow.empty()) {
    state.SkipWithError(error.empty() ? "no firing" : error.c_str());
    return;
  }
  state.counters["plain_median_ms"] = Median(plain);
  state.counters["plain_slowest_ms"] = Slowest(plain);
  state.counters["slow_sync_median_ms"] = Median(slow);
  state.counters["slow_sync_slowest_ms"] = Slowest(slow);
  // The goal: a 500 ms sync costs the first sample at most 50 ms.
  state.counters["slow_minus_plain_median_ms"] = Median(slow) - Median(plain);
  state.counters["slow_minus_plain_slowest_ms"] = Slowest(slow) - Slowest(plain);
  // The floor on the same device: aplay of the same sound at the due second.
  state.counters["aplay_median_ms"] = Median(aplay);
  state.counters["aplay_slowest_ms"] = Slowest(aplay);
  state.counters["plain_to_aplay_median_ratio"] = Median(plain) / Median(aplay);
  state.counters["plain_to_aplay_slowest_ratio"] = Slowest(plain) / Slowest(aplay);
}
BENCHMARK(BM_DueToFirstSampleWithSlowSyncs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

// Taken by this process as one stopped inside its step would hold it: the schedule lock's guard
// (0), the lock itself (1), the hive in an exclusive transaction (2), and the name's own file (3),
// which any process can take (`flock -x` on it).
class Hold {
 public:
  Hold(const e2e::World& world, int64_t kind) {
    const std::string lock = world.root + "/run/alvora/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_";
    if (kind != 2) {
      std::filesystem::create_directories(world.root + "/run/alvora");
      const char* suffix = kind == 0 ? ".guard" : kind == 1 ? ".owner" : "";
      fd_ = open((lock + suffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    ->ArgName("guard0_lock1_hive2_file3")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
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
    state.counters["pss_MB"] = bench::PssKb(pid) / 1024.0;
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

double BootSeconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// When the process started, in CLOCK_BOOTTIME seconds (to the kernel's tick); -1 if unknown.
double StartedAt(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  // After the name: state is field 3, the start time field 22.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return -1;
}

// The service of the world, which starts the alert as its child.
pid_t ServiceOf(const e2e::World& world) {
  std::error_code error;
  const std::string service =
      std::filesystem::canonical(std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd", error).string();
  const std::string marker = "XDG_RUNTIME_DIR=" + world.root + "/run";
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_error;
    if (std::filesystem::read_symlink(entry.path() / "exe", link_error).string() != service)
      continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (env.find(marker + '\0') != std::string::npos) return std::stoi(name);
  }
  return -1;
}

// A child of the process, read from its threads' lists of children, or -1: found in a moment,
// where a search of every process would let the child run on meanwhile.
pid_t ChildOf(pid_t parent) {
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    pid_t child = -1;
    if (children >> child) return child;
  }
  return -1;
}

// CPU seconds of the process's main thread so far.
double MainThreadCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  return in >> on_cpu_ns ? static_cast<double>(on_cpu_ns) / 1e9 : 0;
}

// One firing on the paced device: its figures, or a reason it gave none.
struct PacedRing {
  std::string error;
  double due_to_first_ms = 0;
  double main_cpu_at_open_ms = 0;
  double first_second_cpu_ms = 0;
  double pss_mb = 0;
};

PacedRing RingOnPacedDevice(e2e::World& world, pid_t service, uintmax_t ring_bytes) {
  PacedRing ring;
  std::filesystem::remove(world.out_path);
  const time_t due = static_cast<time_t>(RealtimeSeconds() + 1.5);
  if (!PrepareRingingFiring(world, due, 1, 60)) return {"the firing could not be prepared"};
  // The plugin creates the file as the alert opens the device, a moment before the first write:
  // the main thread is read then, before it goes on much further.
  pid_t pid = -1;
  double main_cpu = -1;
  const double arrived = FirstSampleArrival(world, 15000, [&](bool) {
    if (pid < 0) pid = ChildOf(service);
    if (main_cpu < 0 && pid > 0) main_cpu = MainThreadCpu(pid);
  });
  const std::vector<pid_t> alert = world.ProgramProcesses();
  if (arrived < 0 || alert.size() != 1 || alert[0] != pid || main_cpu < 0) {
    world.KillProgramProcesses();
    return {arrived < 0 ? "the alert did not ring" : "the ringing alert was not found"};
  }
  ring.due_to_first_ms = 1000 * (arrived - static_cast<double>(due));
  ring.main_cpu_at_open_ms = 1000 * main_cpu;
  const double one_second = StartedAt(pid) + 1.0;
  while (BootSeconds() < one_second) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ring.first_second_cpu_ms = 1000 * bench::Totals(pid).cpu_seconds;
  ring.pss_mb = bench::PssKb(pid) / 1024.0;
  // A device that takes the whole sound at once would have it all a second after the start.
  if (PlayedBytes(world) >= ring_bytes) ring.error = "the device did not play in real time";
  if (!Dismiss(world)) {
    world.KillProgramProcesses();
    ring.error = "the alert did not end on Dismiss";
  }
  return ring;
}

void BM_DueToFirstSampleOnAPacedDevice(benchmark::State& state) {
  // The last benchmark of the run: its world and desk take this process's environment.
  e2e::World world;
  x_test::Desk desk(world.root + "/desk");
  if (!world.ok() || !desk.Started()) {
    state.SkipWithError(("no desk: " + desk.Missing()).c_str());
    return;
  }
  desk.Enter();
  bench::PacedSound sound(world.root + "/sound", world.out_path);
  if (!sound.Ready()) {
    state.SkipWithError(("no paced device: " + sound.Missing()).c_str());
    return;
  }
  if (!world.StartService()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const uintmax_t ring_bytes = e2e::BuiltInRing(0xFFFFFFFFu).size();
  const pid_t service = ServiceOf(world);
  if (service < 0) {
    state.SkipWithError("the service was not found");
    return;
  }
  // The first firing fills the caches the later ones find.
  if (const PacedRing warm = RingOnPacedDevice(world, service, ring_bytes); !warm.error.empty()) {
    state.SkipWithError(warm.error.c_str());
    return;
  }
  std::vector<double> due_to_first, main_cpu, first_second_cpu, pss, aplay;
  for (auto _ : state) {
    for (int firing = 0; firing < 12; ++firing) {
      const PacedRing ring = RingOnPacedDevice(world, service, ring_bytes);
      if (!ring.error.empty()) {
        state.SkipWithError(ring.error.c_str());
        return;
      }
      std::string error;
      aplay.push_back(AplayAtTheDueSecond(world, &error));
      if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
      }
      due_to_first.push_back(ring.due_to_first_ms);
      main_cpu.push_back(ring.main_cpu_at_open_ms);
      first_second_cpu.push_back(ring.first_second_cpu_ms);
      pss.push_back(ring.pss_mb);
    }
  }
  state.counters["median_ms"] = Median(due_to_first);
  state.counters["slowest_ms"] = Slowest(due_to_first);
  state.counters["main_cpu_at_open_median_ms"] = Median(main_cpu);
  state.counters["main_cpu_at_open_slowest_ms"] = Slowest(main_cpu);
  state.counters["first_second_cpu_median_ms"] = Median(first_second_cpu);
  state.counters["first_second_cpu_slowest_ms"] = Slowest(first_second_cpu);
  state.counters["pss_MB"] = Median(pss);
  state.counters["aplay_median_ms"] = Median(aplay);
  state.counters["aplay_slowest_ms"] = Slowest(aplay);
  state.counters["to_aplay_median_ratio"] = Median(due_to_first) / Median(aplay);
  state.counters["to_aplay_slowest_ratio"] = Slowest(due_to_first) / Slowest(aplay);
  for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) unsetenv(name);
}
BENCHMARK(BM_DueToFirstSampleOnAPacedDevice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
