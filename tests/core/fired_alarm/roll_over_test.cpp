// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "core/next_alarm.h"
#include "core/roll_over.h"
#include "tests/core/schedule/local_time.h"

namespace {

// Checks, on fixed 2009 dates, whether a fired alarm rings and what it does to the shared
// Settings. RollOverFiredDay returns the ring decision and edits the fired day's ThisWeek slot and
// DoNot in place; NextAlarmTime then reads the edited slots to find the following alarm. Fire
// joins the two steps, so a test can chain firings and see how one week's state shapes the next.
constexpr DayIndex kWed = 2, kThu = 3, kFri = 4;

class RollOver : public ::testing::Test {
 protected:
  void SetUp() override { Settings = NoSlots(); }

  // The alert role's arithmetic: the instance starts two seconds after the alarm time, decides
  // and rolls over, then computes the next alarm from the fired one.
  int Fire(AlarmTime fired, AlarmTime* next) {
    // Has to come first, because NextAlarmTime reads the slot this call rewrites. fired is a
    // by-value copy, so a caller may pass the same variable for both arguments.
    int ring = RollOverFiredDay(fired);
    *next = NextAlarmTime(Settings, fired + 2 * ALARM_TIME_UNITS_PER_SECOND, &fired);
    return ring;
  }
};

TEST_F(RollOver, AnEarlierThisWeekTimeRingsOnceAndPassesOverTheWeeklyOne) {
  Settings.Weekly[kWed] = {1, 420};
  Settings.ThisWeek[kWed] = {1, 360};
  AlarmTime next = NextAlarmTime(Settings, At(2009, 6, 3, 5, 0), nullptr);
  ASSERT_EQ(next, At(2009, 6, 3, 6, 0));

  EXPECT_EQ(Fire(next, &next), 1);
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(Settings.ThisWeek[kWed].Minute, 420);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2009, 6, 3, 7, 0));
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 128884860000000000ull);
  // ThisWeek now holds 07:00, so the computation still offers that time although DoNot names it;
  // the silence is decided when it fires.
  ASSERT_EQ(next, At(2009, 6, 3, 7, 0));

  EXPECT_EQ(Fire(next, &next), 0);  // DoNot names it
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2009, 6, 3, 7, 0));
  ASSERT_EQ(next, At(2009, 6, 10, 7, 0));
  EXPECT_EQ(Fire(next, &next), 1);
}

TEST_F(RollOver, ADaySkippedThisWeekIsSilentAndRingsAgainNextWeek) {
  Settings.Weekly[kWed] = {1, 420};
  // An inactive ThisWeek slot beside an active Weekly one marks the skip. 07:00 is still
  // scheduled, since its firing is what copies Weekly back into ThisWeek.
  AlarmTime next = NextAlarmTime(Settings, At(2009, 6, 3, 5, 0), nullptr);
  ASSERT_EQ(next, At(2009, 6, 3, 7, 0));
  EXPECT_EQ(Fire(next, &next), 0);
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(Settings.ThisWeek[kWed].Minute, 420);
  ASSERT_EQ(next, At(2009, 6, 10, 7, 0));
  EXPECT_EQ(Fire(next, &next), 1);
}

TEST_F(RollOver, AOneOffAlarmRingsAndLeavesNothingScheduled) {
  Settings.ThisWeek[kFri] = {1, 540};
  Settings.DoNot = {7, 0};
  AlarmTime next = 0;
  EXPECT_EQ(Fire(At(2009, 6, 5, 9, 0), &next), 1);
  EXPECT_EQ(Settings.ThisWeek[kFri].Active, 0);
  EXPECT_EQ(Settings.ThisWeek[kFri].Minute, 540);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 7u);  // unchanged without a Weekly alarm
  EXPECT_EQ(next, 0u);
}

TEST_F(RollOver, ALaterThisWeekTimeHidesTheWeeklyOneOfThatDay) {
  Settings.Weekly[kThu] = {1, 420};
  Settings.ThisWeek[kThu] = {1, 480};
  AlarmTime next = NextAlarmTime(Settings, At(2009, 6, 4, 5, 0), nullptr);
  ASSERT_EQ(next, At(2009, 6, 4, 8, 0));
  // 08:00 rings, then ThisWeek takes 07:00. That has passed on 4 June, so the search lands on 11
  // June, which the old DoNot does not match.
  EXPECT_EQ(Fire(next, &next), 1);
  EXPECT_EQ(Settings.ThisWeek[kThu].Minute, 420);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2009, 6, 4, 7, 0));  // already past
  ASSERT_EQ(next, At(2009, 6, 11, 7, 0));
  EXPECT_EQ(Fire(next, &next), 1);
}

TEST_F(RollOver, BothColumnsAtTheSameTimeRingEveryWeek) {
  Settings.Weekly[0] = {1, 390};
  Settings.ThisWeek[0] = {1, 390};
  AlarmTime next = At(2009, 6, 1, 6, 30);
  for (int week = 0; week < 3; ++week) {
    AlarmTime fired = next;
    EXPECT_EQ(Fire(fired, &next), 1) << week;
    // DoNot names the alarm that has just rung. The next one is 7 days later and no longer equals
    // it, so it rings too.
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), fired);
    EXPECT_EQ(next, fired + 7 * SECONDS_PER_DAY * ALARM_TIME_UNITS_PER_SECOND);
  }
}

TEST_F(RollOver, DecisionTable) {
  struct Case {
    const char* what;
    int8_t master;
    AlarmSlot weekly;
    AlarmSlot this_week;
    bool do_not_matches;
    int ring;
    AlarmSlot this_week_after;
    bool do_not_becomes_weekly;
  };
  // The row with ThisWeek at 500 (08:20) rings for a 06:00 firing: the decision goes by the slot's
  // Active, not by whether its minute matches.
  const Case cases[] = {
      {"ThisWeek active rings", 1, {1, 420}, {1, 360}, false, 1, {1, 420}, true},
      {"DoNot equal is silent, roll-over still happens",
       1,
       {1, 420},
       {1, 360},
       true,
       0,
       {1, 420},
       true},
      {"ThisWeek inactive is silent", 1, {1, 420}, {0, 300}, false, 0, {1, 420}, true},
      {"no Weekly: ThisWeek cleared, DoNot kept", 1, {0, 420}, {1, 500}, false, 1, {0, 500}, false},
      {"no Weekly and silent", 1, {0, 420}, {0, 500}, false, 0, {0, 500}, false},
      {"master switch off is silent", 0, {1, 420}, {1, 360}, false, 0, {1, 420}, true},
  };
  const AlarmTime fired = At(2009, 6, 3, 6, 0);
  const AlarmTime old_do_not = At(2009, 5, 1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings = NoSlots();
    Settings.Active = c.master;
    Settings.Weekly[kWed] = c.weekly;
    Settings.ThisWeek[kWed] = c.this_week;
    // In the matching row DoNot starts as 06:00 and ends as 07:00, so the old value must be
    // compared before it is overwritten.
    Settings.DoNot = SplitAlarmTime(c.do_not_matches ? fired : old_do_not);
    EXPECT_EQ(RollOverFiredDay(fired), c.ring);
    EXPECT_EQ(Settings.ThisWeek[kWed].Active, c.this_week_after.Active);
    EXPECT_EQ(Settings.ThisWeek[kWed].Minute, c.this_week_after.Minute);
    AlarmTime expected =
        c.do_not_becomes_weekly ? At(2009, 6, 3, 7, 0) : (c.do_not_matches ? fired : old_do_not);
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), expected);
    // No other day is touched.
    for (int d = 0; d < 7; ++d) {
      if (d != kWed) {
        EXPECT_EQ(Settings.ThisWeek[d].Active, 0);
      }
    }
  }
}

TEST_F(RollOver, AMissingFiredTimeActsOnMonday) {
  // The Quick values were missing: fired is 0, day 0; DoNot of 0 equals it.
  Settings.Weekly[0] = {1, 420};
  // ThisWeek is active and the master switch is on, so DoNot alone causes the silence. The
  // roll-over then writes minute 420 of day 0, which is 25200 seconds.
  Settings.ThisWeek[0] = {1, 420};
  EXPECT_EQ(RollOverFiredDay(0), 0);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 420ull * 60 * ALARM_TIME_UNITS_PER_SECOND);
}

// The occurrence the service started and every one the chain would have fired after it up to
// now: each is rolled over in turn as if it had fired on time, only the last may ring (when it is
// at most ten minutes late), and every other one that would have rung is told. Wednesday 07:00
// weekly, a Thursday 08:00 one-off; times in milliseconds after the Wednesday alarm.
TEST_F(RollOver, PassedOccurrencesTable) {
  constexpr AlarmTime kMs = ALARM_TIME_UNITS_PER_SECOND / 1000;
  constexpr AlarmTime kMinuteMs = 60 * 1000, kHourMs = 60 * kMinuteMs, kDayMs = 24 * kHourMs;
  const AlarmTime wed = At(2009, 6, 3, 7, 0), thu = At(2009, 6, 4, 8, 0);
  const AlarmTime wed_next = At(2009, 6, 10, 7, 0), wed_3 = At(2009, 6, 24, 7, 0);
  struct Case {
    const char* what;
    int32_t wed_this_week;  // -1: this week skipped
    AlarmTime now_ms;       // after the Wednesday alarm
    uint64_t late_seconds;  // as the alert role counted it
    int8_t master;
    int ring;
    std::vector<AlarmTime> told;
    BYTE thu_active_after;  // 0: the one-off is spent
  };
  const Case cases[] = {
      {"on time", 420, 2000, 2, 1, 1, {}, 1},
      {"ten minutes late still rings", 420, 10 * kMinuteMs, 600, 1, 1, {}, 1},
      {"a second more is missed", 420, 10 * kMinuteMs + 1000, 601, 1, 0, {wed}, 1},
      {"the service says +0, the reading is an hour old: told by the caller's count",
       420,
       kHourMs,
       3600,
       1,
       0,
       {wed},
       1},
      {"set forward to Thursday 07:59: the one-off is still to come",
       420,
       kDayMs + 59 * kMinuteMs,
       86400 + 59 * 60,
       1,
       0,
       {wed},
       1},
      {"set forward to Thursday 08:05: the one-off rings, Wednesday is told",
       420,
       kDayMs + 65 * kMinuteMs,
       86400 + 65 * 60,
       1,
       1,
       {wed},
       0},
      {"set forward to Friday: both told, the one-off spent",
       420,
       2 * kDayMs,
       2 * 86400,
       1,
       0,
       {wed, thu},
       0},
      {"Wednesday skipped this week: only Thursday is told",
       -1,
       2 * kDayMs,
       2 * 86400,
       1,
       0,
       {thu},
       0},
      {"master switch off: nothing told, the one-off spent all the same",
       420,
       2 * kDayMs,
       2 * 86400,
       0,
       0,
       {},
       0},
      {"three weeks off, back three minutes after Wednesday's alarm: it rings",
       420,
       21 * kDayMs + 3 * kMinuteMs,
       21 * 86400 + 180,
       1,
       1,
       {wed, thu, wed_next},
       0},
      {"three weeks and a day off",
       420,
       22 * kDayMs,
       22 * 86400,
       1,
       0,
       {wed, thu, wed_next, wed_3},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings = NoSlots();
    Settings.Active = c.master;
    Settings.Weekly[kWed] = {1, 420};
    Settings.ThisWeek[kWed] = {static_cast<int8_t>(c.wed_this_week >= 0), 420};
    Settings.ThisWeek[kThu] = {1, 480};
    PassedOver passed = {};
    EXPECT_EQ(RollOverPassedOccurrences(wed, wed + c.now_ms * kMs, c.late_seconds, &passed),
              c.ring);
    EXPECT_EQ(std::vector<AlarmTime>(passed.Told, passed.Told + passed.ToldCount), c.told);
    EXPECT_EQ(passed.Unnamed, 0);
    EXPECT_EQ(Settings.ThisWeek[kThu].Active, c.thu_active_after);
    // Wednesday rolled over with its DoNot, as after any occurrence of it.
    EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
    EXPECT_GE(JoinAlarmTime(Settings.DoNot), wed);
    // The next alarm the chain sets is the first one after now.
    const AlarmTime now = wed + c.now_ms * kMs;
    const AlarmTime next = NextAlarmTime(Settings, now, &wed);
    EXPECT_GT(next, now);
    EXPECT_LE(next, now + 7 * 86400 * ALARM_TIME_UNITS_PER_SECOND);
  }
}

// An earlier one-off and the later Weekly time of the same day, both passed: the one-off is told,
// the Weekly time is passed over by DoNot as on any day, and only the latest names are kept.
TEST_F(RollOver, PassedOccurrencesKeepDoNotAndNameTheLatest) {
  Settings.Weekly[kWed] = {1, 420};
  Settings.ThisWeek[kWed] = {1, 360};
  PassedOver passed = {};
  const AlarmTime six = At(2009, 6, 3, 6, 0);
  EXPECT_EQ(RollOverPassedOccurrences(six, At(2009, 6, 3, 8, 0), 7200, &passed), 0);
  EXPECT_EQ(std::vector<AlarmTime>(passed.Told, passed.Told + passed.ToldCount),
            std::vector<AlarmTime>{six});
  EXPECT_EQ(Settings.ThisWeek[kWed].Minute, 420);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2009, 6, 3, 7, 0));

  passed = {};
  for (int i = 0; i < kMaxToldOccurrences + 3; ++i)
    TellPassedOver(&passed, static_cast<AlarmTime>(i));
  EXPECT_EQ(passed.ToldCount, kMaxToldOccurrences);
  EXPECT_EQ(passed.Unnamed, 3);
  EXPECT_EQ(passed.Told[0], 3u);
  EXPECT_EQ(passed.Told[kMaxToldOccurrences - 1], static_cast<AlarmTime>(kMaxToldOccurrences + 2));
}

}  // namespace
