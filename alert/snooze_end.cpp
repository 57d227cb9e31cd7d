// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/snooze_end.h"

#include <cstdio>

#include "platform/base/module.h"
#include "platform/base/time.h"
#include "platform/notify/notify.h"

namespace {

// The process's one snooze notification; none while it does not snooze.
HANDLE snooze_notification = nullptr;

}  // namespace

void RegisterSnoozeEnd(DWORD seconds) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  FILETIME file = {};
  SystemTimeToFileTime(&now, &file);
  uint64_t units = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  units += (static_cast<uint64_t>(seconds) + kSnoozeEndGraceSeconds) * 10000000ull;
  file = {static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME end = {};
  FileTimeToSystemTime(&file, &end);
  WCHAR path[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) path[0] = 0;
  WCHAR word[] = SNOOZE_END_WORD;
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = path;
  trigger.lpszArguments = word;
  trigger.stStartTime = end;
  CE_USER_NOTIFICATION user = {};
  HANDLE handle = CeSetUserNotificationEx(snooze_notification, &trigger, &user);
  // The window's timer still ends the snooze; only its survival of the alert is lost.
  if (!handle) std::fputs("alvora: the snooze's end could not be handed to the service\n", stderr);
  snooze_notification = handle;
}

void WithdrawSnoozeEnd() {
  if (!snooze_notification) return;
  CeClearUserNotification(snooze_notification);
  snooze_notification = nullptr;
}
