// The alert role's schedule work for occurrences that do not ring, against the real service:
// the fired time comes back from the Quick values, the day rolls over and the next alarm is
// added. (An occurrence that rings goes on into the alert, which its own tests cover.)
#include <gtest/gtest.h>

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
    RunAlertInstance(reinterpret_cast<HINSTANCE>(0x1234));
    EXPECT_EQ(App.Instance, reinterpret_cast<HINSTANCE>(0x1234));
    EXPECT_EQ(App.Today, 0);
    Settings = NoSlots();
    LoadSettings();
  }

  DWORD scheduled_ = 0;
};

TEST_F(AlertInstance, ASkippedDayRollsOverAndTheNextWeekIsAdded) {
  Settings = NoSlots();
  Settings.Weekly[kWed] = {1, 420};
  ScheduleAndFire();
  EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(2030, 6, 5, 7, 0));
  EXPECT_EQ(JoinAlarmTime({ReadQuickValue(u"AlarmTimeLo", 0), ReadQuickValue(u"AlarmTimeHi", 0)}),
            At(2030, 6, 12, 7, 0));
  DWORD next = ReadQuickValue(u"AlarmHandle", 0);
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, scheduled_);  // added, not a replacement of the one that fired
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
  RunAlertInstance(nullptr);  // had it rung, the alert would wait here for a dismissal
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 77), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 77), 0u);
  // Only the notification that came due is listed (the test never let it run); none was added.
  std::vector<std::string> entries = ListEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].rfind(std::to_string(pending) + "\t2030-06-05 07:00:00", 0), 0u);
}

}  // namespace
