// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/vibration.h"

#include "alert/alert_state.h"
#include "core/app_state.h"
#include "platform/base/thread.h"
#include "platform/device/nled.h"

namespace {

constexpr DWORD kPhaseMs = 500;

// A stop request shortens the remaining sleeps of an on phase to nothing, so the motor goes off
// at once.
void SleepUnlessStopped(DWORD milliseconds) {
  Sleep(Alert.Worker.IsStopRequested() ? 0 : milliseconds);
}

}  // namespace

void SetVibrator(LONG state) {
  NLED_SETTINGS_INFO settings = {};  // the timing members mean nothing for plain on and off
  settings.LedNum = 1;
  settings.OffOnBlink = state;
  NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
}

DWORD WINAPI VibrationPattern(LPVOID /*parameter*/) {
  SetVibrator(1);
  SleepUnlessStopped(kPhaseMs);
  SetVibrator(0);
  if (Alert.Worker.IsStopRequested()) return 2;
  Sleep(kPhaseMs);
  if (Alert.Worker.IsStopRequested()) return 2;
  SetVibrator(1);
  SleepUnlessStopped(kPhaseMs);
  SleepUnlessStopped(kPhaseMs);
  SetVibrator(0);
  return 1;
}
