// SPDX-License-Identifier: GPL-3.0-or-later
// The window layer's costs that a role pays: FindWindowW (the alert role's first call looks for a
// main window, usually in vain) warm and in a new process, where it is the first call; round
// trips of the message layer: a send to a window of another process, and a post from another
// thread until its dispatch (with the plain queue and with the Qt loop waiting). The round trips
// report the median of the measured iterations as median_us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cold_start.h"

#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianMicroseconds(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// The program's main window, which the benchmarks never make; and the peer's window.
const char16_t kMainClass[] = u"Dialog";
const char16_t kMainTitle[] = u"VUQ:: Alvora";
const char16_t kPeerClass[] = u"BenchPeer";
const char16_t kPeerTitle[] = u"Bench Peer";

// One window of another process for every benchmark that needs one, started at the first need.
std::unique_ptr<window_test::Child> shared_peer;

window_test::Child* Peer() {
  if (!shared_peer) {
    shared_peer = std::make_unique<window_test::Child>(
        std::vector<std::string>{window_test::PeerProgram(), "BenchPeer", "Bench Peer", "loop"});
    if (shared_peer->ReadLine() != "ready") shared_peer.reset();
  }
  return shared_peer.get();
}

// The steps a new process runs (bench/cold_start.h), in the folders its parent set up.
long long ColdFindNone() {
  const auto start = Clock::now();
  HWND found = FindWindowW(kMainClass, kMainTitle);
  const long long ns = bench::NanosecondsSince(start);
  return found ? -1 : ns;
}

long long ColdFindPeer() {
  const auto start = Clock::now();
  HWND found = FindWindowW(kPeerClass, kPeerTitle);
  const long long ns = bench::NanosecondsSince(start);
  return found ? ns : -1;
}

constexpr bench::NamedColdStep kColdSteps[] = {{"find_none", ColdFindNone},
                                               {"find_peer", ColdFindPeer}};

// arg 0: no other process has windows (the alert role's usual case); arg 1: the peer's window is
// the one looked for.
void BM_FindWindowW(benchmark::State& state) {
  window_test::IsolateUserFolders();
  const bool peer = state.range(0) == 1;
  if (peer && !Peer()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  for (auto _ : state) {
    HWND found = peer ? FindWindowW(kPeerClass, kPeerTitle) : FindWindowW(kMainClass, kMainTitle);
    if (!found != !peer) {
      state.SkipWithError("FindWindowW answered wrongly");
      break;
    }
  }
}

void BM_FindWindowWCold(benchmark::State& state) {
  window_test::IsolateUserFolders();
  const bool peer = state.range(0) == 1;
  if (peer && !Peer()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  bench::TimeColdStep(state, peer ? "find_peer" : "find_none");
}

// Every benchmark without a peer runs before the first one with it, and all of them before this
// process makes windows of its own, which a new process's search would then ask.
BENCHMARK(BM_FindWindowW)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_FindWindowWCold)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly();
BENCHMARK(BM_FindWindowW)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_FindWindowWCold)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly();

void BM_SendMessageToAnotherProcess(benchmark::State& state) {
  window_test::IsolateUserFolders();
  if (!Peer()) {
    state.SkipWithError("the peer did not start");
    return;
  }
  HWND window = FindWindowW(kPeerClass, kPeerTitle);
  if (!window) {
    state.SkipWithError("the peer's window was not found");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    auto start = Clock::now();
    LRESULT result = SendMessageW(window, WM_APP + 1, 1, 0);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    benchmark::DoNotOptimize(result);
  }
  state.counters["median_us"] = MedianMicroseconds(samples);
}
BENCHMARK(BM_SendMessageToAnotherProcess)->UseRealTime();

std::atomic<Clock::rep> posted_at{0};
std::vector<double>* latencies = nullptr;

LRESULT CALLBACK LatencyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) {
    auto now = Clock::now().time_since_epoch().count();
    latencies->push_back(
        std::chrono::duration<double, std::micro>(Clock::duration(now - posted_at.load())).count());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// arg 0: the plain queue (no Qt application); arg 1: the thread runs Qt's loop while it waits.
void BM_PostFromAnotherThreadToDispatch(benchmark::State& state) {
  window_test::IsolateUserFolders();
  if (state.range(0) == 1) alvora::EnsureGuiApplication();
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LatencyProc;
    wc.lpszClassName = u"BenchLatency";
    RegisterClassW(&wc);
    registered = true;
  }
  HWND window =
      CreateWindowExW(0, u"BenchLatency", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::vector<double> samples;
  latencies = &samples;
  std::atomic<int> go{0};
  std::atomic<bool> stop{false};
  // The poster spins for its turn, so that only the receiver's wake-up and dispatch are timed.
  std::thread poster([&] {
    int done = 0;
    while (!stop.load()) {
      if (go.load() == done) continue;
      ++done;
      posted_at = Clock::now().time_since_epoch().count();
      PostMessageW(window, WM_APP + 1, 0, 0);
    }
  });
  MSG msg;
  for (auto _ : state) {
    size_t before = samples.size();
    go.fetch_add(1);
    while (samples.size() == before && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
    }
  }
  stop = true;
  poster.join();
  DestroyWindow(window);
  state.counters["median_us"] = MedianMicroseconds(samples);
}
BENCHMARK(BM_PostFromAnotherThreadToDispatch)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (bench::RunColdStepIfAsked(argc, argv, kColdSteps, &code)) return code;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shared_peer.reset();
  // The per-user folders of this run (IsolateUserFolders made them under /tmp).
  const char* home = std::getenv("HOME");
  if (home && std::string(home).rfind("/tmp/alvora-window-test-", 0) == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  return 0;
}
