// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the Sound dialog with 10 to 20,000 wave files in the folders it scans (the data
// folder's Sounds, the documents, the music and a removable volume): from the call that opens it
// to the first item of its list drawn, on the offscreen platform. Every opening scans afresh.
// Reports the median and the slowest of 21 openings (median_ms, slowest_ms) and the median's
// cost per file (us_per_file); the goals are 20,000 files within 100 ms, and a cost per file that
// does not grow with the folder (the list's filling is linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/base/module.h"
#include "platform/device/storage_card.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/sound_dialog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Clock::time_point opened;
Clock::time_point first_item;
bool drawn = false;

constexpr UINT_PTR kLookForPaint = 61;
constexpr UINT_PTR kGiveUp = 60;

// The dialog's own procedure, with a note of the first list item drawn, after which it closes.
// Nobody sees the offscreen platform, so the paint a display would ask for as soon as the dialog
// shows is asked for here, every millisecond of the modal loop, once the list is visible.
INT_PTR CALLBACK TimedSoundProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kLookForPaint) {
    HWND list = GetDlgItem(dialog, IDC_SOUND_LIST);
    if (!drawn && IsWindowVisible(list)) UpdateWindow(list);
    return TRUE;
  }
  if (message == WM_TIMER && wParam == kGiveUp) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  const INT_PTR answer = SoundDialogProc(dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) {
    SetTimer(dialog, kGiveUp, 10000, nullptr);
    SetTimer(dialog, kLookForPaint, 1, nullptr);
  }
  if (message == WM_DRAWITEM && wParam == IDC_SOUND_LIST && !drawn) {
    drawn = true;
    first_item = Clock::now();
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  return answer;
}

// The dialog scans the folders of whichever world the environment names.
void UseWorld(const std::string& root) {
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  alvora::SetStorageCardSources(root + "/mountinfo", {root + "/media"});
}

// Small wave files over four folders, as a user's collection might lie.
std::string MakeWorld(size_t files) {
  char pattern[] = "/tmp/alvora-sound-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  for (const char* dir : {"home", "config", "state", "data", "run"})
    fs::create_directories(root + "/" + dir);
  const std::vector<std::string> folders = {root + "/data/Sounds", root + "/home/Documents",
                                            root + "/home/Music", root + "/media/Card"};
  std::vector<char> wave(44 + 800, 0);
  for (size_t i = 0; i < files; ++i) {
    const std::string& folder = folders[i % folders.size()];
    fs::create_directories(folder);
    std::ofstream(folder + "/Ring tone " + std::to_string(i) + ".wav", std::ios::binary)
        .write(wave.data(), static_cast<std::streamsize>(wave.size()));
  }
  std::ofstream(root + "/mountinfo")
      << "90 30 8:17 / " << root << "/media/Card rw,nosuid - vfat /dev/sdb1 rw\n";
  return root;
}

bool StartDialogs() {
  if (!alvora::EnsureGuiApplication()) return false;
  ClearAppState();
  ClearAlertState();
  SetDefaultSettings();
  App.Instance = GetModuleHandleW(nullptr);
  App.Dpi = 96;
  return true;
}

// One opening, in ms from the call to the first list item drawn; negative when nothing was drawn.
double OpenOnce() {
  drawn = false;
  opened = Clock::now();
  RunSecondaryDialog(IDD_SOUND, TimedSoundProc);
  if (!drawn) return -1;
  return std::chrono::duration<double, std::milli>(first_item - opened).count();
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void BM_OpenSoundDialog(benchmark::State& state) {
  const auto files = static_cast<size_t>(state.range(0));
  const std::string root = MakeWorld(files);
  UseWorld(root);
  if (!StartDialogs()) {
    state.SkipWithError("no Qt application");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const double ms = OpenOnce();
    if (ms < 0) {
      state.SkipWithError("the list was never drawn");
      break;
    }
    samples.push_back(ms);
  }
  alvora::SetStorageCardSources("", {});
  fs::remove_all(root);
  if (samples.empty()) return;
  const double median = Median(samples);
  state.counters["median_ms"] = median;
  state.counters["slowest_ms"] = *std::max_element(samples.begin(), samples.end());
  state.counters["us_per_file"] = 1000.0 * median / static_cast<double>(files);
}
// One repetition of 21 openings: the median and the slowest are over the openings themselves.
BENCHMARK(BM_OpenSoundDialog)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(1);

// Whether the filling is linear: worlds of 10, 10,000 and 20,000 files opened in turn, so that
// the machine's load falls on all three alike. The cost of a file between 10,000 and 20,000
// against its cost up to 10,000 (growth) is 1 for a linear filling and near 2 for one whose
// every insertion moves what is already there.
void BM_SoundDialogGrowth(benchmark::State& state) {
  const std::vector<size_t> sizes = {10, 10000, 20000};
  std::vector<std::string> roots;
  for (size_t files : sizes) roots.push_back(MakeWorld(files));
  UseWorld(roots[0]);
  if (!StartDialogs()) {
    state.SkipWithError("no Qt application");
    return;
  }
  std::vector<std::vector<double>> samples(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      UseWorld(roots[i]);
      const double ms = OpenOnce();
      if (ms < 0) {
        state.SkipWithError("the list was never drawn");
        break;
      }
      samples[i].push_back(ms);
    }
  }
  alvora::SetStorageCardSources("", {});
  for (const std::string& root : roots) fs::remove_all(root);
  if (samples.back().empty()) return;
  const double few = Median(samples[0]);
  const double half = Median(samples[1]);
  const double whole = Median(samples[2]);
  const double first_us = 1000.0 * (half - few) / static_cast<double>(sizes[1] - sizes[0]);
  const double second_us = 1000.0 * (whole - half) / static_cast<double>(sizes[2] - sizes[1]);
  state.counters["first_10000_us_per_file"] = first_us;
  state.counters["second_10000_us_per_file"] = second_us;
  state.counters["growth"] = second_us / first_us;
}
BENCHMARK(BM_SoundDialogGrowth)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
