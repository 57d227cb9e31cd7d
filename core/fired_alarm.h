// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role after the settings are loaded: which alarm fired, whether it rings, the day's
// roll-over (the alert role's own steps are in alert/alert_instance.h).
#pragma once

#include "core/roll_over.h"
#include "core/settings.h"
#include "platform/base/types.h"

// When the alert role found the occurrence, and how late it was then.
struct FoundLate {
  AlarmTime Now;         // the local clock
  uint64_t LateSeconds;  // after the occurrence's time
};

// Decides and rolls the fired day over (RollOverFiredDay; with found, every occurrence passed over
// up to found->Now, RollOverPassedOccurrences, into *passed), saves the settings with the record of
// the handled occurrence (its ring owed when it rings and ring_to_sound) and tells a running main
// window to reload them. Answers 1 when the occurrence rings.
// *saved (when given) says whether the rolled-over settings reached the store.
// rings_anyway: the caller rings it whatever the settings decide (the alert on the service's
// word); its ring is recorded as owed all the same.
int HandleFiredAlarm(AlarmTime fired, bool* saved = nullptr, bool ring_to_sound = true,
                     const FoundLate* found = nullptr, PassedOver* passed = nullptr,
                     bool rings_anyway = false);

// Sets the next alarm after fired (ScheduleNextAlarm) and records, in the same commit as its
// Quick values, that the ring of fired is no longer owed.
void ScheduleNextAlarmAfterRing(AlarmTime fired);

// The occurrence whose roll-over the store records (0 when none), and whether its ring was still
// owed when that was stored or last said.
AlarmTime StoredHandledOccurrence();
bool StoredRingOwed();
