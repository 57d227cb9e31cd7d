// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role after the settings are loaded: which alarm fired, whether it rings, the day's
// roll-over (the alert role's own steps are in alert/alert_instance.h).
#pragma once

#include "core/settings.h"
#include "platform/base/types.h"

// Decides and rolls the fired day over (RollOverFiredDay), saves the settings with the record of
// the handled occurrence (its ring owed when it rings and ring_to_sound) and tells a running main
// window to reload them. Answers 1 when the occurrence rings.
// *saved (when given) says whether the rolled-over settings reached the store.
int HandleFiredAlarm(AlarmTime fired, bool* saved = nullptr, bool ring_to_sound = true);

// Sets the next alarm after fired (ScheduleNextAlarm) and records, in the same commit as its
// Quick values, that the ring of fired is no longer owed.
void ScheduleNextAlarmAfterRing(AlarmTime fired);

// The occurrence whose roll-over the store records (0 when none), and whether its ring was still
// owed when that was stored or last said.
AlarmTime StoredHandledOccurrence();
bool StoredRingOwed();

// An occurrence found later than this after its time does not ring (the computer was off or
// asleep, or nothing could start the program): an alarm is not rung hours late. It is still
// handled - rolled over, passed over by DoNot, followed by the next alarm - and the user is told.
constexpr uint64_t kLateAlarmSeconds = 10 * 60;
