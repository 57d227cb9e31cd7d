// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/time.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/base/error.h"

namespace {

// Converts between calendar fields, 100-ns tick counts from 1601 and Unix time, and reads the
// clocks in those terms. Real readings go from UnixNowMs through FromUnixMs; while an override is
// set, GetLocalTime instead turns its tick count into fields with FileTimeToSystemTime. The
// override is one state for the process, read and written under its own mutex. GetSystemTime and
// GetTickCount do not consult it.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerDay = 864000000000LL;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (the years a SYSTEMTIME holds).
int64_t DaysFromCivil(unsigned y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // Dates before 1970 give negative counts: 1601-01-01 gives -134774, which kDaysFrom1601To1970
  // brings to 0.
  return sys_days{year{static_cast<int>(y)} / month{m} / day{d}}.time_since_epoch().count();
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  using namespace std::chrono;
  const year_month_day date{sys_days{days{z}}};
  y = static_cast<int>(date.year());
  m = static_cast<unsigned>(date.month());
  d = static_cast<unsigned>(date.day());
}

// The month must already be 1 to 12. The year decides February: 29 days for 2024, 28 for 1900.
unsigned DaysInMonth(unsigned y, unsigned m) {
  using namespace std::chrono;
  const year_month_day_last last{year{static_cast<int>(y)}, month_day_last{month{m}}};
  return static_cast<unsigned>(last.day());
}

struct ClockOverride {
  std::mutex lock;
  bool active = false;
  bool advance = false;
  uint64_t local_ticks = 0;
  // Taken from the monotonic clock, so setting the system clock does not disturb an advancing
  // override.
  std::chrono::steady_clock::time_point set_at;
};

ClockOverride& Override() {
  static ClockOverride state;
  return state;
}

void FromUnixMs(int64_t ms, bool local, LPSYSTEMTIME out) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder. For ms =
  // -1, seconds 0 and millis -1 become -1 and 999, the last millisecond of 1969.
  if (millis < 0) millis += 1000, --seconds;
  struct tm parts {};
  if (local)
    localtime_r(&seconds, &parts);
  else
    gmtime_r(&seconds, &parts);
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);  // no leap second
  out->wMilliseconds = static_cast<WORD>(millis);
}

int64_t UnixNowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME time) {
  ClockOverride& state = Override();
  {
    std::lock_guard guard(state.lock);
    if (state.active) {
      uint64_t ticks = state.local_ticks;
      if (state.advance) {
        auto elapsed = std::chrono::steady_clock::now() - state.set_at;
        // Elapsed time is cut to whole milliseconds before scaling: 1.5 ms adds 10000 ticks.
        ticks += static_cast<uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) *
                 kTicksPerMs;
      }
      FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
      FileTimeToSystemTime(&ft, time);
      return;
    }
  }
  FromUnixMs(UnixNowMs(), true, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  FromUnixMs(UnixNowMs(), false, time);
}

// The cast keeps the low 32 bits, so the count returns to 0 after 2^32 ms, about 49.7 days.
// Unsigned subtraction of two readings still gives the right interval across one such wrap.
DWORD GetTickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The order matters: the null tests come before any field is read, and the month is known to be
  // 1 to 12 before DaysInMonth uses it.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Never negative, since years before 1601 were refused above; the cast to unsigned below relies
  // on that.
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysFrom1601To1970;
  const uint64_t ticks =
      static_cast<uint64_t>(days) * kTicksPerDay +
      ((static_cast<uint64_t>(st->wHour) * 60 + st->wMinute) * 60 + st->wSecond) * 10000000ULL +
      static_cast<uint64_t>(st->wMilliseconds) * kTicksPerMs;
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t ticks = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  // The cast of the high half to 64 bits above keeps it from being shifted out. Counts with the
  // top bit set are refused, which also keeps the year within a WORD.
  if (ticks >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
  uint64_t rest = ticks % kTicksPerDay;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  // Day 0 gives 1, Monday; day 134774, 1970-01-01, gives 134775 % 7 = 4, Thursday.
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Must be read before rest is reduced to whole seconds on the next line. Ticks below a
  // millisecond are dropped.
  st->wMilliseconds = static_cast<WORD>((rest / kTicksPerMs) % 1000);
  rest /= 10000000ULL;
  st->wSecond = static_cast<WORD>(rest % 60);
  st->wMinute = static_cast<WORD>((rest / 60) % 60);
  st->wHour = static_cast<WORD>(rest / 3600);
  return TRUE;
}

namespace alvora {

void SetLocalTimeOverride(const SYSTEMTIME* local_now, bool advance) {
  ClockOverride& state = Override();
  std::lock_guard guard(state.lock);
  // Switched off first, so a null or an invalid date leaves the real clock in use, not the
  // previous override.
  state.active = false;
  if (!local_now) return;
  FILETIME ft{};
  if (!SystemTimeToFileTime(local_now, &ft)) return;
  state.local_ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  state.advance = advance;
  state.set_at = std::chrono::steady_clock::now();
  state.active = true;
}

int64_t LocalClockOffsetAt(uint64_t local_ticks) {
  constexpr int64_t kHour = 3600;
  // The reading in Unix seconds, as if it were UTC; the true instant is this less the offset.
  const int64_t reading =
      static_cast<int64_t>(local_ticks / 10000000ULL) - kDaysFrom1601To1970 * 86400;
  // Every offset in use lies within 14 hours of UTC: the instants that may show the reading lie
  // within that of it read as UTC, and their offsets are found there.
  int64_t shown_under = INT64_MAX;
  int64_t smallest = INT64_MAX;
  // Probes every half hour to collect the offsets in force around the reading.
  for (int64_t at = reading - 15 * kHour; at <= reading + 15 * kHour; at += kHour / 2) {
    const time_t probe = static_cast<time_t>(at);
    struct tm parts {};
    if (!localtime_r(&probe, &parts)) continue;
    const int64_t offset = parts.tm_gmtoff;
    if (offset < smallest) smallest = offset;
    // An offset counts only if the instant it leads to is itself under that offset. Where clocks
    // go back from +7200 to +3600 at 03:00, 02:30 passes under both and 3600 is kept.
    const time_t instant = static_cast<time_t>(reading - offset);
    struct tm shown {};
    if (localtime_r(&instant, &shown) && shown.tm_gmtoff == offset && offset < shown_under) {
      shown_under = offset;
    }
  }
  // A skipped reading passes under no offset. Where clocks jump from +3600 to +7200 at 02:00,
  // 02:30 leads to instants under the other offset each time, so the smallest one seen, 3600, is
  // returned. 0 remains only if every probe failed.
  if (shown_under != INT64_MAX) return shown_under;
  return smallest != INT64_MAX ? smallest : 0;
}

int64_t LocalClockOffsetNow() {
  {
    ClockOverride& state = Override();
    std::lock_guard guard(state.lock);
    // LocalClockOffsetAt does not take the lock, so it can be called while it is held.
    if (state.active) return LocalClockOffsetAt(state.local_ticks);
  }
  const time_t now = static_cast<time_t>(UnixNowMs() / 1000);
  struct tm parts {};
  return localtime_r(&now, &parts) ? parts.tm_gmtoff : 0;
}

}  // namespace alvora
