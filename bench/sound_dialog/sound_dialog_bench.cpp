// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the Sound dialog with 1,000 wave files in the folders it scans (the data folder's
// Sounds, the documents, the music and a removable volume): from the call that opens it to the
// first item of its list drawn, on the offscreen platform. Every opening scans afresh. Reports
// the median of the openings as median_ms; the goal is under 300 ms.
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

// 1,000 small wave files over four folders, as a user's collection might lie.
std::string MakeWorld() {
  char pattern[] = "/tmp/alvora-sound-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);
  for (const char* dir : {"home", "config", "state", "data", "run"})
    fs::create_directories(root + "/" + dir);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::vector<std::string> folders = {root + "/data/Sounds", root + "/home/Documents",
                                            root + "/home/Music", root + "/media/Card"};
  std::vector<char> wave(44 + 800, 0);
  for (size_t i = 0; i < 1000; ++i) {
    const std::string& folder = folders[i % folders.size()];
    fs::create_directories(folder);
    std::ofstream(folder + "/Ring tone " + std::to_string(i) + ".wav", std::ios::binary)
        .write(wave.data(), static_cast<std::streamsize>(wave.size()));
  }
  std::ofstream(root + "/mountinfo")
      << "90 30 8:17 / " << root << "/media/Card rw,nosuid - vfat /dev/sdb1 rw\n";
  alvora::SetStorageCardSources(root + "/mountinfo", {root + "/media"});
  return root;
}

void BM_OpenSoundDialogWith1000Files(benchmark::State& state) {
  const std::string root = MakeWorld();
  if (!alvora::EnsureGuiApplication()) {
    state.SkipWithError("no Qt application");
    return;
  }
  ClearAppState();
  ClearAlertState();
  SetDefaultSettings();
  App.Instance = GetModuleHandleW(nullptr);
  App.Dpi = 96;
  std::vector<double> samples;
  for (auto _ : state) {
    drawn = false;
    opened = Clock::now();
    RunSecondaryDialog(IDD_SOUND, TimedSoundProc);
    if (!drawn) {
      state.SkipWithError("the list was never drawn");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(first_item - opened).count());
  }
  alvora::SetStorageCardSources("", {});
  fs::remove_all(root);
  if (samples.empty()) return;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
}
BENCHMARK(BM_OpenSoundDialogWith1000Files)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
