// What alvora-notifyd costs while it waits, and how soon after a due instant the application
// runs. Own flags, given before Google Benchmark's:
//   --idle_seconds=N     how long to watch the waiting service (default 60)
//   --latency_samples=N  how many notifications to time (default 20)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol_io.h"

namespace {

int idle_seconds = 60;
int latency_samples = 20;

const char kRecordApp[] = ALVORA_BUILD_DIR "/tests/notify_record_app";

// A private per-user world and the real service in it, removed again at the end.
class World {
 public:
  World() {
    char pattern[] = "/tmp/notifyd-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root_ = pattern;
    for (const char* name : {"home", "state", "run"}) mkdir((root_ + "/" + name).c_str(), 0700);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    setenv("TZ", "UTC0", 1);
    tzset();
    record_ = root_ + "/record";
    setenv("ALVORA_TEST_RECORD", record_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execl(ALVORA_BUILD_DIR "/alvora-notifyd", "alvora-notifyd", nullptr);
      _exit(127);
    }
    int64_t deadline = alvora::notify::MonotonicMs() + 5000;
    while (alvora::notify::MonotonicMs() < deadline) {
      int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
      if (fd >= 0) {
        close(fd);
        return;
      }
      usleep(10000);
    }
  }
  ~World() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  pid_t pid() const { return pid_; }
  const std::string& record() const { return record_; }

 private:
  std::string root_;
  std::string record_;
  pid_t pid_ = -1;
};

long StatusField(pid_t pid, const char* name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line[length] == ':') {
      return std::atol(line.c_str() + length + 1);
    }
  }
  return -1;
}

SYSTEMTIME UtcAt(time_t when) {
  tm utc{};
  gmtime_r(&when, &utc);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(utc.tm_year + 1900);
  t.wMonth = static_cast<WORD>(utc.tm_mon + 1);
  t.wDay = static_cast<WORD>(utc.tm_mday);
  t.wHour = static_cast<WORD>(utc.tm_hour);
  t.wMinute = static_cast<WORD>(utc.tm_min);
  t.wSecond = static_cast<WORD>(utc.tm_sec);
  return t;
}

HANDLE SetAt(time_t when, const std::string& argument) {
  std::u16string app = alvora::FromUtf8(kRecordApp);
  std::replace(app.begin(), app.end(), u'/', u'\\');
  std::u16string words = alvora::FromUtf8(argument);
  CE_NOTIFICATION_TRIGGER trigger{};
  trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = app.data();
  trigger.lpszArguments = words.empty() ? nullptr : words.data();
  trigger.stStartTime = UtcAt(when);
  return CeSetUserNotificationEx(nullptr, &trigger, nullptr);
}

// The service waiting for an alarm an hour away: it should not wake at all and stay small.
void BM_IdleService(benchmark::State& state) {
  World world;
  if (!SetAt(time(nullptr) + 3600, "")) {
    state.SkipWithError("the notification could not be set");
    return;
  }
  long switches = 0;
  long rss_kb = 0;
  for (auto _ : state) {
    long before = StatusField(world.pid(), "voluntary_ctxt_switches");
    sleep(static_cast<unsigned>(idle_seconds));
    switches = StatusField(world.pid(), "voluntary_ctxt_switches") - before;
    rss_kb = StatusField(world.pid(), "VmRSS");
  }
  state.counters["idle_s"] = idle_seconds;
  state.counters["wakeups"] = static_cast<double>(switches);
  state.counters["VmRSS_kB"] = static_cast<double>(rss_kb);
}
BENCHMARK(BM_IdleService)->Iterations(1)->Unit(benchmark::kSecond);

// From a notification's due instant to the first instruction of the started application.
void BM_DueToStart(benchmark::State& state) {
  World world;
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    time_t first = time(nullptr) + 1;
    for (int i = 0; i < latency_samples; ++i) SetAt(first + i, std::to_string(first + i));
    int64_t deadline = alvora::notify::MonotonicMs() + (latency_samples + 5) * 1000LL;
    std::vector<std::string> lines;
    while (alvora::notify::MonotonicMs() < deadline) {
      lines.clear();
      std::ifstream file(world.record());
      std::string line;
      while (std::getline(file, line)) lines.push_back(line);
      if (static_cast<int>(lines.size()) >= latency_samples) break;
      usleep(50000);
    }
    for (const std::string& line : lines) {
      long long started_ns = 0;
      long long due = 0;
      if (std::sscanf(line.c_str(), "%lld [AppRunToHandleNotification] [%lld]", &started_ns,
                      &due) == 2) {
        latencies_ms.push_back(static_cast<double>(started_ns - due * 1000000000LL) / 1e6);
      }
    }
  }
  if (latencies_ms.empty()) {
    state.SkipWithError("no notification was started");
    return;
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  state.counters["samples"] = static_cast<double>(latencies_ms.size());
  state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
  state.counters["min_ms"] = latencies_ms.front();
  state.counters["max_ms"] = latencies_ms.back();
}
BENCHMARK(BM_DueToStart)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::sscanf(argv[i], "--idle_seconds=%d", &idle_seconds) == 1) continue;
    if (std::sscanf(argv[i], "--latency_samples=%d", &latency_samples) == 1) continue;
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
