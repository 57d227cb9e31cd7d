// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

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

}  // namespace
