// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/roles.h"

#include <cstdio>

#include "app/registration.h"
#include "core/app_state.h"
#include "core/fired_alarm.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/text.h"
#include "platform/gdi/object.h"
#include "platform/notify/notify.h"
#include "platform/window/mutex.h"
#include "platform/window/window.h"

namespace {

bool Contains(const WCHAR* text, const WCHAR* keyword) {
  const int keyword_length = lstrlenW(keyword);
  for (; *text; ++text) {
    int i = 0;
    while (i < keyword_length && text[i] == keyword[i]) ++i;
    if (i == keyword_length) return true;
  }
  return false;
}

}  // namespace

ProcessRole SelectRole(const WCHAR* command_line) {
  if (!command_line) return ROLE_INTERACTIVE;
  if (Contains(command_line, APP_RUN_TO_HANDLE_NOTIFICATION)) return ROLE_ALERT;
  if (Contains(command_line, APP_RUN_AFTER_TIME_CHANGE)) return ROLE_TIME_CHANGE;
  if (Contains(command_line, APP_RUN_AFTER_TZ_CHANGE)) return ROLE_TIME_CHANGE;
  if (Contains(command_line, JUST_REGISTER_KEYWORD)) return ROLE_REGISTER;
  return ROLE_INTERACTIVE;
}

// Each background role's save request, load and schedule are one step under the schedule lock:
// another role's save request between this one's load and its save would let the main window
// write back settings older than a roll-over, and a schedule between this role's read of the
// pending notification and its rewrite would leave two pending.
int RunTimeChangeRole() {
  HANDLE lock = TakeScheduleLock();
  SendToMainWindow(MSG_DAY_CHANGED);
  SendToMainWindow(MSG_SAVE_SETTINGS);
  LoadSettings();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
  return 1;
}

int RunRegisterRole() {
  HANDLE lock = TakeScheduleLock();
  SendToMainWindow(MSG_SAVE_SETTINGS);
  LoadSettings();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
  return 1;
}
