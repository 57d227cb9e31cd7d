// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/fired_alarm.h"
#include "core/settings_store.h"
#include "tests/core/schedule/local_time.h"
#include "tests/platform/registry/isolated_home.h"

namespace {

using FiredAlarm = IsolatedHome;

TEST_F(FiredAlarm, TheRolledOverDayIsSavedWhetherOrNotItRings) {
  const AlarmTime fired = At(2009, 6, 3, 6, 0);  // a Wednesday
  struct Case {
    AlarmSlot this_week;
    int ring;
  };
  for (const Case& c : {Case{{1, 360}, 1}, Case{{0, 360}, 0}}) {
    SCOPED_TRACE(c.ring);
    Settings = NoSlots();
    Settings.Weekly[2] = {1, 420};
    Settings.ThisWeek[2] = c.this_week;
    SaveSettings();
    LoadSettings();
    // No main window runs: the reload notice goes nowhere and nothing waits for it.
    EXPECT_EQ(HandleFiredAlarm(fired), c.ring);
    // Recorded with the roll-over: a second start for it knows it handled, and owes the ring
    // until it has sounded.
    EXPECT_EQ(StoredHandledOccurrence(), fired);
    EXPECT_EQ(StoredRingOwed(), c.ring == 1);
    Settings = NoSlots();
    LoadSettings();
    EXPECT_EQ(Settings.ThisWeek[2].Active, 1);
    EXPECT_EQ(Settings.ThisWeek[2].Minute, 420);
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 128884860000000000ull);
    // The same occurrence again (a second delivery) stays silent.
    EXPECT_EQ(HandleFiredAlarm(At(2009, 6, 3, 7, 0)), 0);
  }
}

// The roll-over stored after the alert has rung (the lock was held at its start) owes nothing.
TEST_F(FiredAlarm, ARollOverStoredAfterTheRingOwesNoRing) {
  const AlarmTime fired = At(2009, 6, 3, 6, 0);
  Settings = NoSlots();
  Settings.ThisWeek[2] = {1, 360};
  SaveSettings();
  LoadSettings();
  EXPECT_EQ(HandleFiredAlarm(fired, nullptr, false), 1);
  EXPECT_EQ(StoredHandledOccurrence(), fired);
  EXPECT_FALSE(StoredRingOwed());
}

}  // namespace
