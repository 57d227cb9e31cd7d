// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/base/error.h"
#include "platform/base/time.h"

namespace {

// Checks the conversions between calendar dates and 100 ns ticks since 1601, then the local clock
// and its offset from UTC. The conversion tests build a SYSTEMTIME with Date or a FILETIME with
// FromTicks, convert it, and compare whole tick counts through Ticks. The clock tests change state
// that the whole process shares, namely the TZ variable and the local time override. Each of them
// clears its override or its zone before it ends, and a change of TZ counts only after tzset.
uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks) {
  // The narrowing cast keeps the low 32 bits: 0x019DB1DED53E8000 (1970) becomes low 0xD53E8000 and
  // high 0x019DB1DE.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Checks nothing, so the refusal test can build dates such as month 13 with it.
SYSTEMTIME Date(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y, st.wMonth = mo, st.wDay = d, st.wHour = h, st.wMinute = mi, st.wSecond = s;
  st.wMilliseconds = ms;
  st.wDayOfWeek = 0xBEEF;  // ignored on the way in, filled on the way out
  return st;
}

TEST(FileTime, KnownInstants) {
  struct {
    SYSTEMTIME st;
    uint64_t ticks;
    // Kept apart from st, whose own weekday is the filler Date puts there. 1970 began 134774 days
    // after Monday 1 January 1601; that is 3 days past whole weeks, so 4.
    WORD day_of_week;
  } cases[] = {
      {Date(1601, 1, 1), 0, 1},                        // a Monday
      {Date(1970, 1, 1), 116444736000000000ULL, 4},    // a Thursday
      {Date(2026, 12, 22), 134423712000000000ULL, 2},  // a Tuesday
      {Date(2000, 2, 29, 13, 5, 7, 123), 125963031071230000ULL, 2},
      {Date(9999, 12, 31, 23, 59, 59), 2650467743990000000ULL, 5},  // a Friday
  };
  for (const auto& c : cases) {
    // Both halves start as filler, so a half left unwritten would spoil the tick count.
    FILETIME ft{0xDEADBEEF, 0xDEADBEEF};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.day_of_week);
  }
}

TEST(FileTime, EveryDayOfFourCenturiesRoundTripsAndWeekdaysCycle) {
  // 86400 seconds of 10,000,000 ticks each.
  const uint64_t kDay = 864000000000ULL;
  const uint64_t first = 146097ULL * 0;  // from 1601, one whole Gregorian cycle
  WORD expected_weekday = 1;
  // 400 years hold 400 * 365 + 97 leap days = 146097 days, so each leap rule of the calendar is
  // met once.
  for (uint64_t day = first; day < first + 146097; ++day) {
    // The extra tick is lost on the way, as the smallest SYSTEMTIME field, the millisecond, is
    // 10,000 ticks.
    FILETIME ft = FromTicks(day * kDay + 1);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    ASSERT_EQ(st.wDayOfWeek, expected_weekday) << day;
    FILETIME again{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &again));
    ASSERT_EQ(Ticks(again), day * kDay) << day;  // 100 ns below a millisecond are dropped
    expected_weekday = (expected_weekday + 1) % 7;
  }
}

TEST(FileTime, RefusesFieldsOutOfRange) {
  // Each entry breaks one rule: 1900 is no leap year because it divides by 100 but not by 400, and
  // 1600 lies before the first FILETIME. 2000 divides by 400, so its 29 February is accepted
  // below.
  const SYSTEMTIME bad[] = {Date(2026, 13, 1),       Date(2026, 0, 1),   Date(2026, 2, 29),
                            Date(1900, 2, 29),       Date(2026, 4, 31),  Date(2026, 1, 1, 24),
                            Date(2026, 1, 1, 0, 60), Date(1600, 12, 31), Date(2026, 1, 0)};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{0xDEADBEEF, 0xDEADBEEF};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ft.dwLowDateTime, 0xDEADBEEFu);
  }
  SYSTEMTIME leap = Date(2000, 2, 29);
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  // The last instant a FILETIME holds lies past the last year a SYSTEMTIME may be set to.
  FILETIME last = FromTicks(0x7FFFFFFFFFFFFFFFULL);
  SYSTEMTIME far{};
  ASSERT_TRUE(FileTimeToSystemTime(&last, &far));
  EXPECT_EQ(std::vector<WORD>({far.wYear, far.wMonth, far.wDay, far.wDayOfWeek, far.wHour,
                               far.wMinute, far.wSecond, far.wMilliseconds}),
            std::vector<WORD>({30828, 9, 14, 4, 2, 48, 5, 477}));
  // One tick past the last accepted value: the top bit is set, and the call refuses it.
  FILETIME huge = FromTicks(0x8000000000000000ULL);
  SYSTEMTIME st{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LocalClock, OverrideStandsUntilCleared) {
  SYSTEMTIME fixed = Date(2026, 3, 4, 6, 59, 30);
  alvora::SetLocalTimeOverride(&fixed);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2026);
  EXPECT_EQ(now.wDay, 4);
  EXPECT_EQ(now.wHour, 6);
  EXPECT_EQ(now.wSecond, 30);
  // Date put filler in the weekday, so the 3 has to be worked out from the date.
  EXPECT_EQ(now.wDayOfWeek, 3);  // a Wednesday
  alvora::SetLocalTimeOverride(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

TEST(LocalClock, FollowsTheTimeZone) {
  // Noon UTC is 13:00 in Berlin in winter; GetLocalTime and GetSystemTime differ by the offset.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  SYSTEMTIME local{}, utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  FILETIME l{}, u{};
  SystemTimeToFileTime(&local, &l);
  SystemTimeToFileTime(&utc, &u);
  // Ticks to minutes, rounding towards zero. UTC is read a moment after local time, so an offset
  // of 60 minutes can come out as 59; summer time gives about 120.
  const int64_t minutes =
      (static_cast<int64_t>(Ticks(l)) - static_cast<int64_t>(Ticks(u))) / 600000000;
  EXPECT_TRUE(minutes >= 59 && minutes <= 121) << minutes;
  unsetenv("TZ");
  tzset();
}

// The clock's offset from UTC at a reading, in a zone with summer time: a reading the clock skips
// takes the offset before the gap, one it shows twice the later showing's, so that a reading is
// never taken for an instant earlier than the clock reached it; now follows the override.
TEST(LocalClockOffset, FollowsTheZoneAndReadsGapsAndRepeatsLeniently) {
  const char* tz = std::getenv("TZ");
  // Copied because the setenv below may invalidate what getenv returned. After that tz only tells
  // whether the variable was set at all.
  const std::string saved = tz ? tz : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // Turns a wall clock reading of 2030 into ticks without applying any zone. The third field is
  // the weekday, which the conversion ignores, so 0 will do.
  auto reading = [](WORD month, WORD day, WORD hour, WORD minute) {
    SYSTEMTIME t = {2030, month, 0, day, hour, minute, 0, 0};
    FILETIME f = {};
    EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
    return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  struct Case {
    const char* what;
    WORD month, day, hour, minute;
    int64_t offset;
  };
  // In 2030 Berlin changes its clocks on 31 March and 27 October. Skipped 02:30 less 3600 s is
  // 01:30 UTC, when the clock shows 03:30. Repeated 02:30 is 00:30 UTC at its first showing and
  // 01:30 UTC at its second, and 3600 picks the second.
  for (const Case& c :
       {Case{"winter", 1, 15, 12, 0, 3600}, Case{"summer", 7, 1, 12, 0, 7200},
        Case{"before the gap", 3, 31, 1, 59, 3600},
        Case{"in the gap (02:00-03:00 is skipped)", 3, 31, 2, 30, 3600},
        Case{"after the gap", 3, 31, 3, 0, 7200}, Case{"the repeated hour", 10, 27, 2, 30, 3600},
        Case{"after the repeated hour", 10, 27, 3, 0, 3600}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(alvora::LocalClockOffsetAt(reading(c.month, c.day, c.hour, c.minute)), c.offset);
  }
  SYSTEMTIME summer = {2030, 7, 0, 1, 12, 0, 0, 0};
  alvora::SetLocalTimeOverride(&summer);
  // Summer time whatever the day of the run, because the offset is taken at the overridden
  // reading.
  EXPECT_EQ(alvora::LocalClockOffsetNow(), 7200);
  alvora::SetLocalTimeOverride(nullptr);
  if (tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  // With override and zone put back, the C library's own offset, in seconds east of UTC, is the
  // measure.
  EXPECT_EQ(alvora::LocalClockOffsetNow(), parts.tm_gmtoff);
}

}  // namespace
