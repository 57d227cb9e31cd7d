// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmSettings: everything the user can set, one live record per process.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// A day of the week, 0 = Monday ... 6 = Sunday. From a SYSTEMTIME (0 = Sunday): (wDayOfWeek + 6)
// % 7.
typedef int32_t DayIndex;

// Local wall-clock time in 100-ns units since 1601-01-01 (a local FILETIME); 0 means none.
typedef uint64_t AlarmTime;

// An AlarmTime kept as the two 32-bit halves the store writes ("DoNotHi", "DoNotLo").
struct AlarmTimeHalves {
  DWORD Low;
  DWORD High;
};

inline AlarmTime JoinAlarmTime(AlarmTimeHalves halves) {
  return (static_cast<AlarmTime>(halves.High) << 32) | halves.Low;
}

inline AlarmTimeHalves SplitAlarmTime(AlarmTime time) {
  return AlarmTimeHalves{static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
}

// One cell of the grid: one day in one column. An inactive slot keeps its Minute so that ticking
// the box again brings the time back.
struct AlarmSlot {
  int8_t Active;   // 0 or 1
  int32_t Minute;  // hours * 60 + minutes, 0 to 1439
};

struct AlarmSettings {
  int8_t Active;          // master switch
  AlarmSlot Weekly[7];    // column 0, by DayIndex: recurs every week
  AlarmSlot ThisWeek[7];  // column 1, by DayIndex: this week; an active slot replaces Weekly
  int16_t Times;          // rings of one alert
  int16_t Every;          // seconds between two rings
  int16_t Snooze;         // seconds of the default snooze
  int8_t AllowSnoozeAdj;  // the Snooze soft key offers a menu of durations
  int8_t Vibra;           // vibrate with each ring
  int8_t Flight;          // switch the phone radio on when ringing
  int8_t Volume;          // 0 Silent, 1 Low, 2 Medium, 3 High, 4 Ascending
  int8_t LinkFiles;       // a chosen sound file is linked, not copied
  int8_t AlreadyWelcome;  // the welcome message has been shown
  AlarmTimeHalves DoNot;  // an occurrence at this AlarmTime fires silently; 0 = none
};

extern AlarmSettings Settings;

#define VOLUME_SILENT 0
#define VOLUME_LOW 1
#define VOLUME_MEDIUM 2
#define VOLUME_HIGH 3
#define VOLUME_ASCENDING 4

// The live record to its defaults: master switch on, no slot active, 7:00 on workdays and 8:00 at
// weekends in both columns, 10 rings every 60 s, 300 s snooze, medium volume.
void SetDefaultSettings();

// The wave-out volume word (left in the low half, right in the high half) of the first ring for a
// Volume value; anything outside 0..4 rings at full volume.
DWORD VolumeLevelWord(LONG volume);
