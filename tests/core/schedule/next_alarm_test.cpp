// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "core/next_alarm.h"
#include "tests/core/schedule/local_time.h"

namespace {

// Checks the search for the next alarm with settings, current time and fired time all passed in,
// so no test here sets the live Settings or the clock. With builds a settings record from a short
// slot list, and a table runs each record through NextAlarmTime, where a result of 0 means nothing
// is scheduled. The first test ties calendar dates to the raw time units that the others rely on.
constexpr DayIndex kMon = 0, kWed = 2, kSun = 6;

struct Slot {
  int column;  // 0 Weekly, 1 ThisWeek
  DayIndex day;
  int32_t minute;
};

AlarmSettings With(std::initializer_list<Slot> slots) {
  AlarmSettings settings = NoSlots();
  for (const Slot& slot : slots) {
    AlarmSlot& target = slot.column == 0 ? settings.Weekly[slot.day] : settings.ThisWeek[slot.day];
    // The minute is stored unchecked, which lets a case pass -5 or 1440.
    target = AlarmSlot{1, slot.minute};
  }
  return settings;
}

TEST(NextAlarm, DaysAndUnitsAgreeWithTheCalendar) {
  AlarmTime wednesday = At(2009, 6, 3, 7, 0);
  EXPECT_EQ(wednesday, 128884860000000000ull);
  EXPECT_EQ(SplitAlarmTime(wednesday).High, 30008344u);
  EXPECT_EQ(SplitAlarmTime(wednesday).Low, 3912882176u);
  // 12888486000 seconds make 149172 whole days, and 149172 % 7 is 2: Wednesday, because day 0 is a
  // Monday.
  EXPECT_EQ(wednesday / ALARM_TIME_UNITS_PER_SECOND / SECONDS_PER_DAY % 7, 2u);
  EXPECT_EQ(At(1601, 1, 1, 0, 0), 0u);  // day 0, a Monday
}

TEST(NextAlarm, WorkedExamplesAndEdgeCases) {
  struct Case {
    const char* what;
    AlarmTime now;
    std::optional<AlarmTime> previous;
    AlarmSettings settings;
    AlarmTime next;
  };
  // An active ThisWeek slot replaces that day's Weekly one for the whole search, next week
  // included: with 06:00 over 08:00 and now at 07:00, the result is 06:00 seven days on. The fired
  // time matters when the clock lags: at 06:59:58, without it, 07:00 would be found a second time.
  const Case cases[] = {
      {"later today", At(2009, 6, 3, 6, 59, 30), {}, With({{0, kWed, 420}}), At(2009, 6, 3, 7, 0)},
      {"the current minute does not count",
       At(2009, 6, 3, 7, 0, 0),
       {},
       With({{0, kWed, 420}}),
       At(2009, 6, 10, 7, 0)},
      {"now is past one second after the fired alarm", At(2009, 6, 3, 7, 0, 3),
       At(2009, 6, 3, 7, 0), With({{0, kWed, 420}}), At(2009, 6, 10, 7, 0)},
      {"a clock behind the fired alarm", At(2009, 6, 3, 6, 59, 58), At(2009, 6, 3, 7, 0),
       With({{0, kWed, 420}}), At(2009, 6, 10, 7, 0)},
      {"ThisWeek wins over Weekly",
       At(2009, 6, 3, 5, 0),
       {},
       With({{0, kWed, 420}, {1, kWed, 360}}),
       At(2009, 6, 3, 6, 0)},
      {"a later Weekly time is not used once ThisWeek has passed",
       At(2009, 6, 3, 7, 0),
       {},
       With({{0, kWed, 480}, {1, kWed, 360}}),
       At(2009, 6, 10, 6, 0)},
      {"Sunday night wraps to Monday",
       At(2009, 6, 7, 23, 59, 30),
       {},
       With({{0, kMon, 0}}),
       At(2009, 6, 8, 0, 0)},
      {"nothing active", At(2009, 6, 3, 5, 0), At(2009, 6, 3, 4, 0), With({}), 0},
      {"an inactive ThisWeek leaves the Weekly time",
       At(2009, 6, 3, 5, 0),
       {},
       With({{0, kWed, 420}}),
       At(2009, 6, 3, 7, 0)},
      {"the last minute of the day",
       At(2009, 6, 7, 23, 58, 59),
       {},
       With({{1, kSun, 1439}}),
       At(2009, 6, 7, 23, 59)},
      {"the nearest of several days",
       At(2009, 6, 3, 8, 0),
       {},
       With({{0, kMon, 420}, {1, 4, 300}, {0, kSun, 600}}),
       At(2009, 6, 5, 5, 0)},
      {"a missing fired time (0) changes nothing", At(2009, 6, 3, 5, 0), AlarmTime{0},
       With({{0, kWed, 420}}), At(2009, 6, 3, 7, 0)},
      {"a minute out of range takes no part",
       At(2009, 6, 3, 5, 0),
       {},
       With({{0, 3, -5}, {0, 4, 1440}, {0, 5, 60}}),
       At(2009, 6, 6, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Null stands for no fired alarm, while AlarmTime{0} arrives as a real pointer to 0, so the
    // two are separate cases.
    const AlarmTime* previous = c.previous ? &*c.previous : nullptr;
    EXPECT_EQ(NextAlarmTime(c.settings, c.now, previous), c.next);
  }
}

// The result ignores Active, so a caller has to check it before scheduling or ringing.
TEST(NextAlarm, MasterSwitchIsNotPartOfTheComputation) {
  AlarmSettings settings = With({{0, kWed, 420}});
  settings.Active = 0;
  EXPECT_EQ(NextAlarmTime(settings, At(2009, 6, 3, 5, 0), nullptr), At(2009, 6, 3, 7, 0));
}

}  // namespace
