// LoadSettings and SaveSettings on a real hive file in a temporary home. Goals: load under 1 ms,
// save under 5 ms (median).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "core/settings_store.h"

namespace {

class TemporaryHome {
 public:
  TemporaryHome() {
    char pattern[] = "/tmp/alvora-bench-XXXXXX";
    if (mkdtemp(pattern)) root_ = pattern;
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

void BM_LoadSettings(benchmark::State& state) {
  TemporaryHome home;
  SetDefaultSettings();
  SaveSettings();
  for (auto _ : state) {
    LoadSettings();
    benchmark::DoNotOptimize(Settings);
  }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_SaveSettings(benchmark::State& state) {
  TemporaryHome home;
  SetDefaultSettings();
  SaveSettings();
  int16_t times = 0;
  for (auto _ : state) {
    Settings.Times = ++times;  // a changed value each time, as a real save writes
    SaveSettings();
  }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The first save of a fresh installation: the file, its tables and the keys are made.
void BM_FirstSaveSettings(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      TemporaryHome home;
      SetDefaultSettings();
      state.ResumeTiming();
      SaveSettings();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSaveSettings)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
