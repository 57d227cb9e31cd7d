// Round trips of the message layer: a send to a window of another process, and a post from
// another thread until its dispatch (with the plain queue and with the Qt loop waiting).
// Each reports the median of the measured iterations as median_us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

void BM_SendMessageToAnotherProcess(benchmark::State& state) {
  window_test::IsolateUserFolders();
  window_test::Child peer({window_test::PeerProgram(), "BenchPeer", "Bench Peer", "loop"});
  if (peer.ReadLine() != "ready") {
    state.SkipWithError("the peer did not start");
    return;
  }
  HWND window = FindWindowW(u"BenchPeer", u"Bench Peer");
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

BENCHMARK_MAIN();
