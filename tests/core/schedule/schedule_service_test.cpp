// SPDX-License-Identifier: GPL-3.0-or-later
// ScheduleNextAlarm against the real alvora-notifyd, started and stopped by the fixture. The
// clock is set in-process far in the future, so nothing comes due while a test runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry_key.h"
#include "core/schedule.h"
#include "core/settings.h"
#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/text.h"
#include "tests/core/schedule/local_time.h"
#include "tests/platform/notify/service_fixture.h"

namespace {

constexpr DayIndex kWed = 2, kThu = 3;

class Schedule : public notify_test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    StartService();
    Settings = NoSlots();
    SetNow(2030, 6, 5, 6, 59, 30);  // a Wednesday
  }
  void TearDown() override {
    alvora::SetLocalTimeOverride(nullptr);
    ServiceTest::TearDown();
  }

  static void SetNow(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME now = {};
    now.wYear = static_cast<WORD>(year);
    now.wMonth = static_cast<WORD>(month);
    now.wDay = static_cast<WORD>(day);
    now.wHour = static_cast<WORD>(hour);
    now.wMinute = static_cast<WORD>(minute);
    now.wSecond = static_cast<WORD>(second);
    alvora::SetLocalTimeOverride(&now);
  }

  static AlarmTime QuickTime() {
    return JoinAlarmTime(
        {ReadQuickValue(u"AlarmTimeLo", 0xDEAD), ReadQuickValue(u"AlarmTimeHi", 0xDEAD)});
  }

  // "handle<TAB>time<TAB>application<TAB>arguments" as alvora-notifyd lists a notification.
  static std::string Entry(DWORD handle, const std::string& time) {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::to_string(handle) + "\t" + time + "\t" + alvora::ToPosixPath(path) +
           "\tAppRunToHandleNotification";
  }
};

TEST_F(Schedule, SetsOneNotificationAndReplacesItOnTheNextRun) {
  Settings.Weekly[kWed] = {1, 420};
  ScheduleNextAlarm(nullptr);
  EXPECT_EQ(QuickTime(), At(2030, 6, 5, 7, 0));
  DWORD handle = ReadQuickValue(u"AlarmHandle", 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(ListEntries(), std::vector<std::string>{Entry(handle, "2030-06-05 07:00:00")});

  // An edit moves the alarm: the same notification is replaced, not a second one added.
  Settings.Weekly[kWed].Active = 0;
  Settings.ThisWeek[kThu] = {1, 30};
  ScheduleNextAlarm(nullptr);
  EXPECT_EQ(QuickTime(), At(2030, 6, 6, 0, 30));
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), handle);
  EXPECT_EQ(ListEntries(), std::vector<std::string>{Entry(handle, "2030-06-06 00:30:00")});
}

// Another role may have set a notification since the alarm fired (a login, a clock change): the
// alert role replaces what it finds recorded, so one notification stays pending.
TEST_F(Schedule, TheAlertRoleReplacesTheRecordedNotificationFromTheFiredTime) {
  Settings.Weekly[kWed] = {1, 420};
  ScheduleNextAlarm(nullptr);
  DWORD first = ReadQuickValue(u"AlarmHandle", 0);
  ASSERT_NE(first, 0u);
  // 07:00 has fired; the instance's clock is still behind it.
  SetNow(2030, 6, 5, 6, 59, 58);
  AlarmTime fired = At(2030, 6, 5, 7, 0);
  ScheduleNextAlarm(&fired);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), first);
  EXPECT_EQ(QuickTime(), At(2030, 6, 12, 7, 0));
  EXPECT_EQ(ListEntries(), std::vector<std::string>{Entry(first, "2030-06-12 07:00:00")});
}

TEST_F(Schedule, NoActiveSlotOrTheMasterSwitchOffClearsEverything) {
  for (int8_t master : {1, 0}) {
    SCOPED_TRACE(master);
    Settings = NoSlots();
    Settings.Weekly[kWed] = {1, 420};
    ScheduleNextAlarm(nullptr);
    ASSERT_NE(ReadQuickValue(u"AlarmHandle", 0), 0u);
    ASSERT_EQ(ListEntries().size(), 1u);

    if (master) {
      Settings.Weekly[kWed].Active = 0;
    } else {
      Settings.Active = 0;  // slots stay active; no alarm may ring
    }
    ScheduleNextAlarm(nullptr);
    EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 0xDEAD), 0u);
    EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 0xDEAD), 0u);
    EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0xDEAD), 0u);
    EXPECT_TRUE(ListEntries().empty());
  }
}

TEST_F(Schedule, QuickValuesReadAnyTypeThatFitsAndFallBackOtherwise) {
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 77u);  // no key yet
  WriteQuickValue(u"AlarmHandle", 5);
  EXPECT_EQ(ReadQuickValue(u"alarmhandle", 77), 5u);
  HKEY key = nullptr;
  ASSERT_EQ(OpenHeldKey(&key, HKEY_CURRENT_USER, QUICK_KEY_PATH), ERROR_SUCCESS);
  const BYTE two[] = {0x34, 0x12};
  const BYTE eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueExW(key, u"Short", 0, REG_BINARY, two, 2), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Long", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"A"), 4),
            ERROR_SUCCESS);
  CloseHeldKey(&key);
  EXPECT_EQ(ReadQuickValue(u"Short", 77), 0x1234u);
  EXPECT_EQ(ReadQuickValue(u"Long", 77), 77u);
  EXPECT_EQ(ReadQuickValue(u"Text", 77), 0x41u);
  EXPECT_EQ(ReadQuickValue(u"Missing", 77), 77u);
}

}  // namespace
