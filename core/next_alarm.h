// SPDX-License-Identifier: GPL-3.0-or-later
// The next alarm of the week from the 14 slots: plain arithmetic on local AlarmTimes.
#pragma once

#include "core/settings.h"

#define ALARM_TIME_UNITS_PER_SECOND 10000000ull
#define SECONDS_PER_DAY 86400ull

// The minute of the day's alarm: ThisWeek where it is active, else Weekly where it is active;
// -1 for none. A Minute outside 0..1439 (only an edited registry holds one) counts as none.
int32_t EffectiveMinute(const AlarmSettings& settings, DayIndex day);

// The first alarm strictly after the minute of the later of now and one second after previous
// (null when no alarm has just fired), searching today and the seven days after it. 0 when no
// slot is active. The master switch is not looked at here.
AlarmTime NextAlarmTime(const AlarmSettings& settings, AlarmTime now, const AlarmTime* previous);
