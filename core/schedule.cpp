// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/schedule.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/not_durable_notice.h"
#include "core/registry_key.h"
#include "core/resource_text.h"
#include "core/schedule_lock.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/notify/notify.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"

DWORD ReadQuickValue(LPCWSTR name, DWORD fallback) {
  HKEY key = nullptr;
  if (OpenHeldKey(&key, HKEY_CURRENT_USER, QUICK_KEY_PATH) != ERROR_SUCCESS) return fallback;
  DWORD value = 0;  // shorter data is zero-extended
  DWORD size = sizeof(value);
  LONG result =
      RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  CloseHeldKey(&key);
  return result == ERROR_SUCCESS ? value : fallback;
}

void WriteQuickValue(LPCWSTR name, DWORD value) {
  HKEY key = nullptr;
  if (CreateHeldKey(&key, HKEY_CURRENT_USER, QUICK_KEY_PATH) != ERROR_SUCCESS) return;
  WriteDwordValue(key, name, value);
  CloseHeldKey(&key);
}

HANDLE SetAlarmNotification(HANDLE replace, const SYSTEMTIME* time) {
  if (!time) {
    CeClearUserNotification(replace);
    return nullptr;
  }
  WCHAR path[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) path[0] = 0;
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
  trigger.dwType = CNT_CLASSICTIME;
  trigger.dwEvent = 0;
  trigger.lpszApplication = path;
  trigger.lpszArguments = nullptr;
  trigger.stStartTime = *time;
  // The system itself shows, sounds and flashes nothing.
  CE_USER_NOTIFICATION user = {};
  return CeSetUserNotificationEx(replace, &trigger, &user);
}

namespace {

DWORD HandleValue(HANDLE handle) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
}

HANDLE HandleFromValue(DWORD value) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

}  // namespace

AlarmTime LocalAlarmTimeNow() {
  SYSTEMTIME local = {};
  GetLocalTime(&local);
  FILETIME now = {};
  SystemTimeToFileTime(&local, &now);
  return (static_cast<AlarmTime>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void ScheduleNextAlarm(const AlarmTime* previous) {
  TellDamagedStoreIfFound();
  AlarmTime next = Settings.Active ? NextAlarmTime(Settings, LocalAlarmTimeNow(), previous) : 0;
  if (SettingsUnreadable() && (previous || ScheduleAsStored())) {
    // Defaults read from a damaged store know nothing of the alarm: a login, or the window before
    // the user has set anything, must not clear the one the service holds, and the alert keeps the
    // chain going with the occurrence it rang, a week on (the Weekly column's rule), until the
    // user sets the alarms again.
    if (!previous) return;
    constexpr AlarmTime kMinute = 60ull * ALARM_TIME_UNITS_PER_SECOND;
    constexpr AlarmTime kWeek = 7ull * SECONDS_PER_DAY * ALARM_TIME_UNITS_PER_SECOND;
    const AlarmTime now = LocalAlarmTimeNow();
    next = *previous / kMinute * kMinute + kWeek;
    while (next <= now) next += kWeek;
  }
  SYSTEMTIME alarm = {};
  if (next) {
    FILETIME file = {static_cast<DWORD>(next & 0xFFFFFFFFu), static_cast<DWORD>(next >> 32)};
    FileTimeToSystemTime(&file, &alarm);
  }
  // Every role replaces the notification it finds recorded, the alert role too: another role may
  // have set one since the alarm fired (a login, a clock change), and adding a second would ring
  // twice. The one that fired is no longer pending; replacing it gives a new notification.
  HANDLE replace = HandleFromValue(ReadQuickValue(u"AlarmHandle", 0));
  // None recorded may only mean that its write failed (a full disk): the service finds the
  // program's own notification then, so that it is replaced rather than doubled.
  if (!replace && next) replace = CE_OWN_NOTIFICATION;
  HANDLE handle = SetAlarmNotification(replace, next ? &alarm : nullptr);
  const DWORD error = GetLastError();
  const DWORD not_durable = handle ? error : 0;
  // A service that holds its place and does not answer is not a device without alarms: the user
  // is told what is wrong and where to look.
  const bool no_answer = !handle && error == ERROR_SERVICE_REQUEST_TIMEOUT;
  // Recorded after the service has it, in one commit: an alert killed before the replacement is
  // started again by the service and finds the occurrence it handles still recorded.
  HKEY quick = nullptr;
  CreateHeldKey(&quick, HKEY_CURRENT_USER, QUICK_KEY_PATH);
  const AlarmTimeHalves halves = SplitAlarmTime(next);
  WriteDwordValue(quick, u"AlarmTimeHi", halves.High);
  WriteDwordValue(quick, u"AlarmTimeLo", halves.Low);
  WriteDwordValue(quick, u"AlarmHandle", HandleValue(handle));
  CloseHeldKey(&quick);

  // The alert role says it once its ring sounds: the word to the user waits for the service.
  NoteNotDurable(next && handle ? not_durable : 0);
  if (!previous) TellNotDurableIfNoted();

  if (next && !handle && previous) {
    // The alert role schedules while it rings (once its first ring has sounded): a box waiting
    // for an answer here would hold the ring's series back, and with no one at the screen (or no
    // screen) it would wait for good. The failure is said where a log is read instead.
    std::fputs(no_answer ? "alvora: the next alarm could not be scheduled: the alarm service "
                           "does not answer (alvora-notifyd check names what holds it)\n"
                         : "alvora: the next alarm could not be scheduled\n",
               stderr);
  } else if (next && !handle) {
    // Nobody else may wait on the schedule while a person reads the box.
    ReleaseHeldScheduleLock();
    // After the interactive role's dialog has ended, MainWindow names a window that is gone: the
    // box then stands on its own.
    HWND owner = App.MainWindow && IsWindow(App.MainWindow) ? App.MainWindow : nullptr;
    WCHAR text[RESOURCE_TEXT_UNITS];
    MessageBoxW(owner,
                LoadResourceText(no_answer ? IDS_SERVICE_NO_ANSWER : IDS_SCHEDULE_FAILED, text,
                                 RESOURCE_TEXT_UNITS),
                u"VUQ:: Alvora", MB_OK | MB_ICONERROR);
  }
}
