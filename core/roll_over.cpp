// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/roll_over.h"

#include "core/next_alarm.h"

int RollOverFiredDay(AlarmTime fired) {
  uint64_t day_number = fired / ALARM_TIME_UNITS_PER_SECOND / SECONDS_PER_DAY;
  DayIndex day = static_cast<DayIndex>(day_number % 7);
  uint64_t start_of_day = day_number * SECONDS_PER_DAY;

  int ring;
  // Within the minute: the schedule's times are whole minutes, and a second start for an
  // occurrence already handled (the service retries a start that died) is passed over alike.
  constexpr AlarmTime kMinute = 60 * ALARM_TIME_UNITS_PER_SECOND;
  if (JoinAlarmTime(Settings.DoNot) / kMinute == fired / kMinute) {
    ring = 0;
  } else {
    // Only an active ThisWeek slot rings; Weekly plays no part in the decision.
    ring = Settings.ThisWeek[day].Active ? 1 : 0;
  }
  // The master switch: a notification still pending from before it was turned off stays silent.
  if (!Settings.Active) ring = 0;

  const AlarmSlot& weekly = Settings.Weekly[day];
  AlarmSlot& this_week = Settings.ThisWeek[day];
  if (weekly.Active) {
    this_week.Minute = weekly.Minute;
    this_week.Active = 1;
    // The copied Weekly time may lie later on this same day; that occurrence is passed over.
    uint64_t seconds =
        start_of_day + static_cast<uint64_t>(static_cast<int64_t>(weekly.Minute) * 60);
    Settings.DoNot = SplitAlarmTime(seconds * ALARM_TIME_UNITS_PER_SECOND);
  } else {
    this_week.Active = 0;
  }
  return ring;
}
