// SPDX-License-Identifier: GPL-3.0-or-later
// PaintGrid at 192 DPI on Qt's offscreen platform (grid_paint.h); the goal is a median under 2 ms.
#include "bench/grid/grid_paint.h"

namespace {

void BM_PaintGridAt192Dpi(benchmark::State& state) {
  grid_test::Start(2, 0, 2);
  grid_bench::TimePaints(state);
}
// One dialog for the run: a fixed count of paints, so the function is entered once.
BENCHMARK(BM_PaintGridAt192Dpi)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
