// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the alert tests: a fresh per-user environment, the offscreen Qt platform, the
// in-process sound device and vibrator, a script that drives a running alert from inside its own
// message loop, and the real bubble's widgets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/device/vibrator.h"
#include "tests/platform/audio/test_pcm_backend.h"

class QAbstractButton;
class QWidget;

namespace alert_test {

// Counts what the vibration patterns switch.
class RecordingVibrator : public alvora::VibratorDevice {
 public:
  BOOL Switch(BOOL on) override;
  std::atomic<int> ons{0};
  std::atomic<int> offs{0};
};

// One step of a script: when ready() holds, act() runs, on the alert's own thread.
struct Step {
  std::string what;
  std::function<bool()> ready;
  std::function<void()> act;
};

// The bytes of the built-in sound after its header (what one ring hands the device at full
// volume) and the same scaled by a volume word.
const std::vector<BYTE>& BuiltInSamples();
std::vector<BYTE> ScaledBuiltIn(DWORD volume);

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs RunAlert() while the steps run one after the other; fails the test (and quits the
  // alert's loop) when a step is still not ready after bound_ms in all, or when the alert ended
  // before the last step ran.
  void RunAlertWith(std::vector<Step> steps, int bound_ms = 20000);

  // Each ring of the built-in sound the device was given, by the volume it was scaled with
  // (0xDEADBEEF for bytes that match no volume word).
  std::vector<DWORD> RingVolumes();
  int Rings();  // device opens so far, each one ring that tried to sound

  alvora_test::TestPcmBackend backend;
  RecordingVibrator vibrator;
  std::string folder;
};

// The visible top-level widget of that object name, or null; a button inside it.
QWidget* VisibleWindow(const char* name);
QAbstractButton* ButtonOf(const char* window, const char* button);
bool BubbleUp();
bool InTray();
// Clicks a button of the visible bubble or tray window; false when there is none.
bool Click(const char* window, const char* button);
// Triggers the item with that text in the drop-down of the bubble's right soft key.
bool ChooseFromSnoozeMenu(const char* text);
// The rich text the bubble shows.
std::string BubbleText();

// A step that is ready at once, one ready after ms of its own, one ready when a condition holds.
Step Do(std::string what, std::function<void()> act);
Step After(
    int ms, std::string what, std::function<void()> act = [] {});
Step When(
    std::string what, std::function<bool()> ready, std::function<void()> act = [] {});

}  // namespace alert_test
