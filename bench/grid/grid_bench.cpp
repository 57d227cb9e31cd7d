// SPDX-License-Identifier: GPL-3.0-or-later
// PaintGrid at 192 DPI: one paint of the main dialog's grid (bands, letters, lines, corners and
// the today marker, with its font and bitmaps made and freed) on the real full-screen dialog at
// the handheld's screen of 480 x 536 device pixels. Reports the median of the measured paints as
// median_us; the goal is under 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/ui/main/grid/grid_world.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_PaintGridAt192Dpi(benchmark::State& state) {
  grid_test::Start(2, 0, 2);
  std::vector<double> samples;
  grid_test::AroundPaint() = [&samples] {
    auto start = Clock::now();
    PaintGrid();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  };
  bool ready = false;
  grid_test::RunInDialog([&](HWND dialog) {
    if (grid_test::SetUpError() || !grid_test::SetVisibleArea(dialog, 480, 536)) return;
    ready = App.Dpi == 192;
    QWidget* widget = alvora::WidgetOf(dialog);
    samples.clear();
    for (auto _ : state) widget->repaint();  // a paint event, handled before repaint returns
  });
  grid_test::AroundPaint() = nullptr;
  if (!ready || samples.empty()) {
    state.SkipWithError("the dialog did not come up at 192 DPI");
    return;
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
}
// One dialog for the run: a fixed count of paints, so the function is entered once.
BENCHMARK(BM_PaintGridAt192Dpi)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
