// SPDX-License-Identifier: GPL-3.0-or-later
// SYSTEMTIME and FILETIME and the local clock. FILETIME counts 100-ns units since 1601-01-01
// (a Monday) in the proleptic Gregorian calendar; local FILETIMEs are wall-clock times.
#pragma once

#include "platform/base/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 = January
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

// The wall clock in the process's time zone (TZ as usual), to the millisecond.
void GetLocalTime(LPSYSTEMTIME time);
// The same instant in UTC.
void GetSystemTime(LPSYSTEMTIME time);
// Milliseconds since an arbitrary start, from the monotonic clock.
DWORD GetTickCount();

// wDayOfWeek is ignored. FALSE with ERROR_INVALID_PARAMETER for a field out of range (month 13,
// February 30, hour 24, year before 1601 or after 30827).
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
// Fills wDayOfWeek. FALSE with ERROR_INVALID_PARAMETER for a count of 2^63 or more.
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);

namespace alvora {
// For tests in the same process: while set, GetLocalTime answers this local time (advancing with
// the real clock since it was set, when advance is true). Pass null to return to the real clock.
void SetLocalTimeOverride(const SYSTEMTIME* local_now, bool advance = false);

// Seconds by which the local clock is ahead of UTC when it shows the local reading (100-ns units
// since 1601, as a local FILETIME counts): the zone's offset under which it shows it; of two (the
// hour a fall-back repeats) the smaller, and for a reading the clock skips (a spring-forward gap)
// the offset before the skip. Read back as an instant, the reading is so never earlier than the
// moment the clock showed it or passed it.
int64_t LocalClockOffsetAt(uint64_t local_ticks);
// The same for now (under SetLocalTimeOverride: at the reading it answers).
int64_t LocalClockOffsetNow();
}  // namespace alvora
