// SPDX-License-Identifier: GPL-3.0-or-later
// The decision on an occurrence that has fired and the roll-over of its day to next week:
// plain arithmetic on the live settings.
#pragma once

#include "core/settings.h"

// On the live Settings: answers 1 when the occurrence fired at `fired` rings, 0 when it is
// silent (DoNot names it, its day's ThisWeek slot is inactive, or the master switch is off). Then
// sets the day's ThisWeek slot again from Weekly (or clears it when the day has no weekly alarm)
// and, when Weekly is active, makes DoNot the AlarmTime of that Weekly alarm on the fired date.
int RollOverFiredDay(AlarmTime fired);

// An occurrence found later than this after its time does not ring (the computer was off or
// asleep, or nothing could start the program): an alarm is not rung hours late. It is still
// handled - rolled over, passed over by DoNot, followed by the next alarm - and the user is told.
constexpr uint64_t kLateAlarmSeconds = 10 * 60;

// At most this many of the occurrences passed over are named to the user (the latest ones).
constexpr int kMaxToldOccurrences = 8;

// The occurrences that handling a fired one passed over without a ring although they would have
// rung: what the user is told.
struct PassedOver {
  AlarmTime Told[kMaxToldOccurrences];  // in time order
  int ToldCount;                        // how many of Told hold one
  int Unnamed;                          // more of them than Told could hold
};

// Adds an occurrence passed over to what the user is told.
void TellPassedOver(PassedOver* passed, AlarmTime occurrence);

// On the live Settings: the occurrence fired at `fired`, found late_seconds after its time at the
// local time `now`, and after it every occurrence that the chain of alarms would have fired up to
// now, had each fired on time: each is rolled over in turn (RollOverFiredDay, so a passed one-off
// is spent and DoNot passes the copied Weekly time over). Only the last of them may ring, and only
// when it is at most kLateAlarmSeconds late; every other one that would have rung goes to *passed.
// Answers 1 when the last one rings.
int RollOverPassedOccurrences(AlarmTime fired, AlarmTime now, uint64_t late_seconds,
                              PassedOver* passed);
