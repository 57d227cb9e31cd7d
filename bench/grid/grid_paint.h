// SPDX-License-Identifier: GPL-3.0-or-later
// PaintGrid at 192 DPI, timed one paint at a time: the body of both grid benchmarks, offscreen
// and on X. Each paint of the main dialog's grid (bands, letters, lines, corners and the today
// marker, with its font and bitmaps made and freed) on the real full-screen dialog at the
// handheld's screen of 480 x 536 device pixels. Counters: median_us and slowest_us of PaintGrid,
// repaint_median_us of the whole repaint (the widget's paint event and, on X, its flush to the
// server).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/ui/main/grid/grid_world.h"

namespace grid_bench {

inline double Median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// After grid_test::Start: the platform is the one the caller chose.
inline void TimePaints(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> paints;
  std::vector<double> repaints;
  grid_test::AroundPaint() = [&paints] {
    auto start = Clock::now();
    PaintGrid();
    paints.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  };
  bool ready = false;
  grid_test::RunInDialog([&](HWND dialog) {
    if (grid_test::SetUpError() || !grid_test::SetVisibleArea(dialog, 480, 536)) return;
    ready = App.Dpi == 192;
    QWidget* widget = alvora::WidgetOf(dialog);
    paints.clear();
    for (auto _ : state) {
      auto start = Clock::now();
      widget->repaint();  // a paint event, handled (and flushed) before repaint returns
      repaints.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  });
  grid_test::AroundPaint() = nullptr;
  if (!ready || paints.empty()) {
    state.SkipWithError("the dialog did not come up at 192 DPI");
    return;
  }
  state.counters["median_us"] = Median(paints);
  state.counters["slowest_us"] = *std::max_element(paints.begin(), paints.end());
  state.counters["repaint_median_us"] = Median(repaints);
}

}  // namespace grid_bench
