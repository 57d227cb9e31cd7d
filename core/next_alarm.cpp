// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/next_alarm.h"

namespace {

int32_t SlotMinute(const AlarmSlot& slot) {
  // A negative minute would put the alarm before the search's start; fired at once, it would be
  // found again and again. Such a slot takes no part.
  if (!slot.Active || slot.Minute < 0 || slot.Minute > 1439) return -1;
  return slot.Minute;
}

}  // namespace

int32_t EffectiveMinute(const AlarmSettings& settings, DayIndex day) {
  if (settings.ThisWeek[day].Active) return SlotMinute(settings.ThisWeek[day]);
  return SlotMinute(settings.Weekly[day]);
}

AlarmTime NextAlarmTime(const AlarmSettings& settings, AlarmTime now, const AlarmTime* previous) {
  uint64_t base = now / ALARM_TIME_UNITS_PER_SECOND;
  if (previous) {
    uint64_t candidate = *previous / ALARM_TIME_UNITS_PER_SECOND + 1;
    if (candidate > base) base = candidate;
  }
  uint64_t day_number = base / SECONDS_PER_DAY;
  DayIndex day = static_cast<DayIndex>(day_number % 7);
  int64_t minute_of_day = static_cast<int64_t>((base / 60) % 1440);
  uint64_t start_of_day = day_number * SECONDS_PER_DAY;

  // An alarm in the current minute does not count for today.
  int32_t minute = EffectiveMinute(settings, day);
  if (minute >= 0 && minute > minute_of_day) {
    return (start_of_day + static_cast<uint64_t>(minute) * 60) * ALARM_TIME_UNITS_PER_SECOND;
  }
  // The seventh day is today's weekday a week later.
  for (uint64_t k = 1; k <= 7; ++k) {
    minute = EffectiveMinute(settings, static_cast<DayIndex>((day + k) % 7));
    if (minute >= 0) {
      return (start_of_day + k * SECONDS_PER_DAY + static_cast<uint64_t>(minute) * 60) *
             ALARM_TIME_UNITS_PER_SECOND;
    }
  }
  return 0;
}
