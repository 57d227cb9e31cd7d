// SPDX-License-Identifier: GPL-3.0-or-later
// Local AlarmTimes from calendar dates, for the schedule tests.
#pragma once

#include "core/settings.h"
#include "platform/base/time.h"

inline AlarmTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  FILETIME file = {};
  SystemTimeToFileTime(&time, &file);
  return (static_cast<AlarmTime>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

// Settings with no slot active, every Minute at its default.
inline AlarmSettings NoSlots() {
  AlarmSettings settings = {};
  settings.Active = 1;
  for (int d = 0; d < 7; ++d) {
    settings.Weekly[d].Minute = settings.ThisWeek[d].Minute = d < 5 ? 420 : 480;
  }
  return settings;
}
