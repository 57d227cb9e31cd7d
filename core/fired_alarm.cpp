// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fired_alarm.h"

#include "core/roll_over.h"
#include "core/settings_store.h"
#include "core/window_messages.h"

int HandleFiredAlarm(AlarmTime fired, bool* saved) {
  int ring = RollOverFiredDay(fired);
  const bool landed = SaveSettings();
  if (saved) *saved = landed;
  // A running main window takes the rolled-over settings, so its own later saves carry them.
  SendToMainWindow(MSG_RELOAD_SETTINGS);
  return ring;
}
