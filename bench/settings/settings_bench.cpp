// SPDX-License-Identifier: GPL-3.0-or-later
// LoadSettings and SaveSettings on a real hive file in a temporary home. Goals: load under 1 ms,
// save under 5 ms (median). Every role loads once per process and the register role saves once,
// so the first call in a new process (cold: the hive is opened and its statements prepared) is
// the figure a role pays; the warm figure is what the main window pays for each later save.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/cold_start.h"
#include "core/settings.h"
#include "core/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The steps a new process runs (see bench/cold_start.h), in the home its parent set up.
long long ColdLoad() {
  const auto start = Clock::now();
  LoadSettings();
  const long long ns = bench::NanosecondsSince(start);
  // A load that found nothing would be a cheaper, different path.
  return Settings.Times == 7 ? ns : -1;
}

long long ColdSave() {
  SetDefaultSettings();
  Settings.Times = static_cast<int16_t>(getpid() % 1000 + 10);  // a changed value, as a real save
  const auto start = Clock::now();
  SaveSettings();
  return bench::NanosecondsSince(start);
}

constexpr bench::NamedColdStep kColdSteps[] = {{"load", ColdLoad}, {"save", ColdSave}};

// A hive as a role finds it: saved once, with a value that is not the default.
void PrepareHive() {
  SetDefaultSettings();
  Settings.Times = 7;
  SaveSettings();
}

void BM_LoadSettings(benchmark::State& state) {
  TemporaryHome home;
  PrepareHive();
  for (auto _ : state) {
    LoadSettings();
    benchmark::DoNotOptimize(Settings);
  }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_LoadSettingsCold(benchmark::State& state) {
  TemporaryHome home;
  PrepareHive();
  bench::TimeColdStep(state, "load");
}
BENCHMARK(BM_LoadSettingsCold)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly();

void BM_SaveSettings(benchmark::State& state) {
  TemporaryHome home;
  PrepareHive();
  int16_t times = 0;
  for (auto _ : state) {
    Settings.Times = ++times;  // a changed value each time, as a real save writes
    SaveSettings();
  }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_SaveSettingsCold(benchmark::State& state) {
  TemporaryHome home;
  PrepareHive();
  bench::TimeColdStep(state, "save");
}
BENCHMARK(BM_SaveSettingsCold)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly();

// The first save of a fresh installation, in a process that has used a hive before: the file,
// its tables and the keys are made.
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
BENCHMARK(BM_FirstSaveSettings)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same at the program's very first run: a new process and no hive yet.
void BM_FirstSaveSettingsCold(benchmark::State& state) {
  for (auto _ : state) {
    TemporaryHome home;
    const double seconds = bench::ColdStepSeconds("save");
    if (seconds < 0) {
      state.SkipWithError("the cold step failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_FirstSaveSettingsCold)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(31)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (bench::RunColdStepIfAsked(argc, argv, kColdSteps, &code)) return code;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
