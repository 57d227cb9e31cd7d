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

void TellPassedOver(PassedOver* passed, AlarmTime occurrence) {
  if (!passed) return;
  if (passed->ToldCount == kMaxToldOccurrences) {
    // The latest ones are named: they are what the user last expected.
    for (int i = 1; i < kMaxToldOccurrences; ++i) passed->Told[i - 1] = passed->Told[i];
    --passed->ToldCount;
    ++passed->Unnamed;
  }
  passed->Told[passed->ToldCount++] = occurrence;
}

int RollOverPassedOccurrences(AlarmTime fired, AlarmTime now, uint64_t late_seconds,
                              PassedOver* passed) {
  constexpr AlarmTime kWeek = 7 * SECONDS_PER_DAY * ALARM_TIME_UNITS_PER_SECOND;
  // Each step moves on by a minute at least, and the skip below leaves about three weeks of them.
  constexpr int kMaxSteps = 1000;
  AlarmTime occurrence = fired;
  int ring = RollOverFiredDay(fired);
  for (int step = 0; step < kMaxSteps; ++step) {
    AlarmTime from = occurrence;
    // A week after fired every slot has had its turn, one-offs are spent: what lies between then
    // and the last week only repeats the weekly alarms, and is not named one by one.
    if (occurrence >= fired + kWeek && now > kWeek && now - kWeek > from) from = now - kWeek;
    // As the chain would have found it, had the occurrence fired on time.
    const AlarmTime next = NextAlarmTime(Settings, from, &occurrence);
    if (next == 0 || next > now) break;
    if (ring) TellPassedOver(passed, occurrence);
    occurrence = next;
    ring = RollOverFiredDay(next);
  }
  const uint64_t after_fired = (occurrence - fired) / ALARM_TIME_UNITS_PER_SECOND;
  const uint64_t late = late_seconds > after_fired ? late_seconds - after_fired : 0;
  if (ring && late > kLateAlarmSeconds) {
    TellPassedOver(passed, occurrence);
    ring = 0;
  }
  return ring;
}
