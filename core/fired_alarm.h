// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role after the settings are loaded: which alarm fired, whether it rings, the day's
// roll-over (the alert role's own steps are in alert/alert_instance.h).
#pragma once

#include "core/settings.h"
#include "platform/base/types.h"

// Decides and rolls the fired day over (RollOverFiredDay), saves the settings and tells a running
// main window to reload them. Answers 1 when the occurrence rings.
// *saved (when given) says whether the rolled-over settings reached the store.
int HandleFiredAlarm(AlarmTime fired, bool* saved = nullptr);

// An occurrence found later than this after its time does not ring (the computer was off or
// asleep, or nothing could start the program): an alarm is not rung hours late. It is still
// handled - rolled over, passed over by DoNot, followed by the next alarm - and the user is told.
constexpr uint64_t kLateAlarmSeconds = 10 * 60;
