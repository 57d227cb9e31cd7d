// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role's schedule work for occurrences that do not ring, against the real service:
// the fired time is the announced one (else the Quick values), the day rolls over and the next
// alarm replaces what is recorded. (An occurrence that rings goes on into the alert, which its
// own tests cover.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alert/alert_instance.h"
#include "core/app_state.h"
#include "core/fired_alarm.h"
#include "core/schedule.h"
#include "core/settings_store.h"
#include "tests/core/schedule/local_time.h"
#include "tests/platform/notify/service_fixture.h"

namespace {

constexpr DayIndex kWed = 2;

class AlertInstance : public notify_test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    StartService();
    SYSTEMTIME before = {2030, 6, 3, 5, 6, 0, 0, 0};  // Wednesday 2030-06-05 06:00
    alvora::SetLocalTimeOverride(&before);
  }
  void TearDown() override {
    alvora::SetLocalTimeOverride(nullptr);
    ServiceTest::TearDown();
  }

  // What the earlier run left: the settings saved and the 07:00 alarm scheduled; then the
  // alert instance starts two seconds after it.
  void ScheduleAndFire() {
    SaveSettings();
    ScheduleNextAlarm(nullptr);
    ASSERT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
              At(2030, 6, 5, 7, 0));
    scheduled_ = ReadQuickValue(u"AlarmHandle", 0);
    ASSERT_NE(scheduled_, 0u);
    SYSTEMTIME fired = {2030, 6, 3, 5, 7, 0, 2, 0};
    alvora::SetLocalTimeOverride(&fired);
    App.Today = 5;  // cleared by the role
    LoadSettings();
    RunAlertInstance(reinterpret_cast<HINSTANCE>(0x1234), nullptr);
    EXPECT_EQ(App.Instance, reinterpret_cast<HINSTANCE>(0x1234));
    EXPECT_EQ(App.Today, 0);
    Settings = NoSlots();
    LoadSettings();
  }

  // "handle<TAB>time" of each pending notification.
  std::vector<std::string> Pending() {
    std::vector<std::string> pending;
    for (const std::string& entry : ListEntries()) {
      pending.push_back(entry.substr(0, entry.find('\t', entry.find('\t') + 1)));
    }
    return pending;
  }

  // As ScheduleAndFire, but the alert instance starts at `found` with the service's count late,
  // announced; what it said on stderr goes to said_.
  void ScheduleAndFireLater(SYSTEMTIME found, LONG late) {
    SaveSettings();
    ScheduleNextAlarm(nullptr);
    ASSERT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
              At(2030, 6, 5, 7, 0));
    scheduled_ = ReadQuickValue(u"AlarmHandle", 0);
    alvora::SetLocalTimeOverride(&found);
    LoadSettings();
    AnnouncedAlarm announced = {At(2030, 6, 5, 7, 0), late};
    testing::internal::CaptureStderr();
    RunAlertInstance(nullptr, &announced);
    said_ = testing::internal::GetCapturedStderr();
    Settings = NoSlots();
    LoadSettings();
  }

  static int Count(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      ++count;
    }
    return count;
  }

  DWORD scheduled_ = 0;
  std::string said_;
};

TEST_F(AlertInstance, ASkippedDayRollsOverAndTheNextWeekIsAdded) {
  Settings = NoSlots();
  Settings.Weekly[kWed] = {1, 420};
  ScheduleAndFire();
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2030, 6, 5, 7, 0));
  EXPECT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
            At(2030, 6, 12, 7, 0));
  // The test never let the 07:00 notification come due, so it is still pending: replaced.
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), scheduled_);
  EXPECT_EQ(Pending(),
            std::vector<std::string>{std::to_string(scheduled_) + "\t2030-06-12 07:00:00"});
}

TEST_F(AlertInstance, WithTheMasterSwitchOffNothingRingsAndNothingNewIsSet) {
  Settings = NoSlots();
  Settings.Weekly[kWed] = {1, 420};
  Settings.ThisWeek[kWed] = {1, 420};
  SaveSettings();
  ScheduleNextAlarm(nullptr);
  DWORD pending = ReadQuickValue(u"AlarmHandle", 0);
  ASSERT_NE(pending, 0u);
  // The switch went off after the alarm was set, by a process that did not reschedule.
  Settings.Active = 0;
  SaveSettings();

  SYSTEMTIME fired = {2030, 6, 3, 5, 7, 0, 2, 0};
  alvora::SetLocalTimeOverride(&fired);
  LoadSettings();
  RunAlertInstance(nullptr, nullptr);  // had it rung, the alert would wait here for a dismissal
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 77), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 77), 0u);
  // The recorded notification (the test never let it run) is withdrawn; none was added.
  EXPECT_TRUE(ListEntries().empty());
}

// The service names the occurrence; the Quick values may already name a later alarm that another
// role (a login) set meanwhile, and must not be taken for the fired one.
TEST_F(AlertInstance, TheAnnouncedOccurrenceIsHandledAsItself) {
  Settings = NoSlots();
  Settings.Weekly[kWed] = {1, 420};  // this week skipped: silent, so the test is not held up
  SaveSettings();
  SYSTEMTIME late = {2030, 6, 3, 5, 7, 0, 20, 0};
  alvora::SetLocalTimeOverride(&late);
  ScheduleNextAlarm(nullptr);  // what a login at 07:00:20 leaves: next week in the Quick values
  const DWORD login = ReadQuickValue(u"AlarmHandle", 0);
  ASSERT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
            At(2030, 6, 12, 7, 0));

  LoadSettings();
  AnnouncedAlarm announced = {At(2030, 6, 5, 7, 0), 20};
  RunAlertInstance(nullptr, &announced);
  Settings = NoSlots();
  LoadSettings();
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2030, 6, 5, 7, 0)) << "not next week's";
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), login);
  EXPECT_EQ(Pending(), std::vector<std::string>{std::to_string(login) + "\t2030-06-12 07:00:00"});
}

// An occurrence found more than ten minutes late does not ring but is handled like any other:
// the one-off slot is spent, the next alarm is set, and the user is told.
TEST_F(AlertInstance, ALateOccurrenceIsRolledOverAndReportedWithoutRinging) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no notification service
  Settings = NoSlots();
  Settings.ThisWeek[kWed] = {1, 420};
  Settings.Weekly[4] = {1, 480};  // Friday 08:00
  SaveSettings();
  SYSTEMTIME late = {2030, 6, 3, 5, 7, 30, 0, 0};
  alvora::SetLocalTimeOverride(&late);
  LoadSettings();
  AnnouncedAlarm announced = {At(2030, 6, 5, 7, 0), -1};  // late by the local clock
  testing::internal::CaptureStderr();
  RunAlertInstance(nullptr, &announced);  // had it rung, the alert would wait here
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Missed alarm"), std::string::npos) << said;
  EXPECT_NE(said.find("asleep or off"), std::string::npos) << said;
  Settings = NoSlots();
  LoadSettings();
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 0) << "the one-off alarm does not ring next week";
  std::vector<std::string> entries = ListEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("\t2030-06-07 08:00:00"), std::string::npos) << entries[0];
}

// Neither a time that has not come (the clock was set back since the service started the run) nor
// no time at all is taken as fired: nothing rolls over, and the pending alarm is set again.
TEST_F(AlertInstance, AnOccurrenceThatHasNotComeIsNotHandled) {
  for (bool announce : {true, false}) {
    SCOPED_TRACE(announce);
    Settings = NoSlots();
    Settings.ThisWeek[kWed] = {1, 420};
    SaveSettings();
    SYSTEMTIME before = {2030, 6, 3, 5, 6, 58, 0, 0};
    alvora::SetLocalTimeOverride(&before);
    WriteQuickValue(u"AlarmTimeHi", announce ? 0 : SplitAlarmTime(At(2030, 6, 5, 7, 0)).High);
    WriteQuickValue(u"AlarmTimeLo", announce ? 0 : SplitAlarmTime(At(2030, 6, 5, 7, 0)).Low);
    LoadSettings();
    AnnouncedAlarm announced = {At(2030, 6, 5, 7, 0), 0};
    RunAlertInstance(nullptr, announce ? &announced : nullptr);
    Settings = NoSlots();
    LoadSettings();
    EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 0u);
    std::vector<std::string> entries = ListEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("\t2030-06-05 07:00:00"), std::string::npos) << entries[0];
  }
}

TEST(AnnouncedAlarm, OnlyTheServicesFormRightAfterTheKeywordCounts) {
  constexpr AnnouncedForm kNothing = ANNOUNCED_NOTHING;
  constexpr AnnouncedForm kRead = ANNOUNCED_OCCURRENCE;
  constexpr AnnouncedForm kBad = ANNOUNCED_MALFORMED;
  struct Case {
    const WCHAR* line;
    AnnouncedForm form;
    AlarmTime time;
    LONG late;
  };
  const Case cases[] = {
      {u"AppRunToHandleNotification 2030-06-05T07:00:00", kRead, At(2030, 6, 5, 7, 0), -1},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 +0", kRead, At(2030, 6, 5, 7, 0), 0},
      {u"\"/opt/alvora\" AppRunToHandleNotification  2030-12-31T23:59:59", kRead,
       At(2030, 12, 31, 23, 59, 59), -1},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 +99999999999", kRead, At(2030, 6, 5, 7, 0),
       999999999},
      {u"AppRunToHandleNotification 2030-06-05T07:05:02 +1 Snooze", ANNOUNCED_SNOOZE_END,
       At(2030, 6, 5, 7, 5, 2), 1},
      {u"AppRunToHandleNotification 2030-06-05T07:05:02 +1 Snooze again", kBad, 0, 0},
      {u"AppRunToHandleNotification", kNothing, 0, 0},
      {u"AppRunToHandleNotification ", kNothing, 0, 0},
      {u"AppRunToHandleNotification2030-06-05T07:00:00", kNothing, 0, 0},
      {u"JustRegister 2030-06-05T07:00:00", kNothing, 0, 0},
      {u"AppRunToHandleNotification 2009-06-03T07:00:20 +1800 extra", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 extra", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 +", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 +12x", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00 -5", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T07:00:00x", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-02-30T07:00:00", kBad, 0, 0},
      {u"AppRunToHandleNotification 2030-06-05T24:00:00", kBad, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.line)));
    AnnouncedAlarm alarm = {0xDEADBEEF, 0x5EED};
    EXPECT_EQ(ReadAnnouncedAlarm(c.line, &alarm), c.form);
    if (c.form == kRead || c.form == ANNOUNCED_SNOOZE_END) {
      EXPECT_EQ(alarm.Fired, c.time);
      EXPECT_EQ(alarm.LateSeconds, c.late);
    }
  }
}

// Another program's notification for this executable, or a start by hand, names a time that is
// no alarm of the schedule: nothing rings or rolls over, and the real alarm stays set.
TEST_F(AlertInstance, AnOccurrenceThatIsNotTheSchedulesIsNoAlarm) {
  for (int late : {0, 999999999}) {
    SCOPED_TRACE(late);
    Settings = NoSlots();
    Settings.ThisWeek[kWed] = {1, 420};
    Settings.Weekly[kWed] = {1, 420};
    SaveSettings();
    SYSTEMTIME early = {2030, 6, 3, 5, 5, 0, 0, 0};
    alvora::SetLocalTimeOverride(&early);
    ScheduleNextAlarm(nullptr);
    const DWORD real = ReadQuickValue(u"AlarmHandle", 0);
    LoadSettings();
    AnnouncedAlarm announced = {At(2030, 6, 5, 5, 0), late};
    testing::internal::CaptureStderr();
    RunAlertInstance(nullptr, &announced);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Missed alarm"), std::string::npos) << said;
    Settings = NoSlots();
    LoadSettings();
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 0u) << "nothing rolled over";
    EXPECT_EQ(Pending(), std::vector<std::string>{std::to_string(real) + "\t2030-06-05 07:00:00"});
  }
}

// A reading older than this week's (a start by hand, a stale line of the service's state, a
// request for a past time) comes with "+0": it is missed all the same and told, and its day's
// slots, which hold the coming week's occurrence, are not rolled over. The next alarm stays the
// coming Monday's one-off, one notification under its handle.
TEST_F(AlertInstance, AReadingOlderThanThisWeeksIsMissedAndTouchesNoSlot) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no notification service
  struct Case {
    const char* what;
    AlarmTime reading;
    bool handled_today;  // an alert handled today's 07:00 (else the store records none)
    bool told;
  };
  const Case cases[] = {
      {"nine days old, nothing handled yet", At(2030, 5, 27, 6, 0), false, true},
      {"nine days old", At(2030, 5, 27, 6, 0), true, true},
      {"two days old, before the occurrence handled today", At(2030, 6, 3, 6, 0), true, true},
      {"five minutes old, before the occurrence handled today", At(2030, 6, 5, 6, 55), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings = NoSlots();
    Settings.ThisWeek[0] = {1, 360};     // the coming Monday's one-off, 06:00
    Settings.ThisWeek[kWed] = {1, 415};  // 06:55 today: only to let the last case be the schedule's
    Settings.Weekly[kWed] = {1, 420};
    SYSTEMTIME now = {2030, 6, 3, 5, 7, 0, 30, 0};  // Wednesday 07:00:30, just after its alarm
    alvora::SetLocalTimeOverride(&now);
    if (c.handled_today) Settings.DoNot = SplitAlarmTime(At(2030, 6, 5, 7, 0));
    const HandledRecord handled = {c.handled_today ? At(2030, 6, 5, 7, 0) : 0, 0, 0};
    SaveSettings(&handled);
    ScheduleNextAlarm(nullptr);
    const DWORD pending = ReadQuickValue(u"AlarmHandle", 0);
    ASSERT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
              At(2030, 6, 10, 6, 0));
    const AlarmSettings before = Settings;
    LoadSettings();
    AnnouncedAlarm announced = {c.reading, 0};
    testing::internal::CaptureStderr();
    RunAlertInstance(nullptr, &announced);  // had it rung, the alert would wait here
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Missed alarm") != std::string::npos, c.told) << said;
    Settings = NoSlots();
    LoadSettings();
    for (int d = 0; d < 7; ++d) {
      EXPECT_EQ(Settings.ThisWeek[d].Active, before.ThisWeek[d].Active) << d;
      EXPECT_EQ(Settings.ThisWeek[d].Minute, before.ThisWeek[d].Minute) << d;
    }
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), JoinAlarmTime(before.DoNot));
    EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), pending);
    EXPECT_EQ(Pending(),
              std::vector<std::string>{std::to_string(pending) + "\t2030-06-10 06:00:00"});
  }
}

// The clock set forward from before Wednesday's 07:00 to Friday 09:00, over that alarm and
// Thursday's 08:00 one-off: the service starts Wednesday's, two days late. Both are told in one
// notice, both days are rolled over (the one-off spent), and the next alarm is the first after
// now: next Wednesday's.
TEST_F(AlertInstance, TheClockSetForwardOverTwoAlarmsTellsAndSpendsBoth) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  Settings = NoSlots();
  Settings.ThisWeek[kWed] = {1, 420};
  Settings.Weekly[kWed] = {1, 420};
  Settings.ThisWeek[3] = {1, 480};
  ScheduleAndFireLater({2030, 6, 5, 7, 9, 0, 0, 0}, 2 * 86400 + 2 * 3600);
  const std::string said = said_;
  EXPECT_EQ(Count(said, "Missed alarm"), 1) << said;
  EXPECT_NE(said.find("Wednesday, June 5 at 07:00"), std::string::npos) << said;
  EXPECT_NE(said.find("Thursday, June 6 at 08:00"), std::string::npos) << said;
  EXPECT_EQ(Settings.ThisWeek[3].Active, 0) << "the one-off is spent, not carried a week";
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2030, 6, 5, 7, 0));
  EXPECT_EQ(Pending(),
            std::vector<std::string>{std::to_string(scheduled_) + "\t2030-06-12 07:00:00"});
}

}  // namespace
