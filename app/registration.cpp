// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/registration.h"

#include "core/app_state.h"
#include "platform/base/module.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/notify/notify.h"
#include "platform/shell/folders.h"
#include "platform/shell/shortcut.h"

void AddTrailingBackslash(WCHAR* path) {
  const int length = lstrlenW(path);
  if (length == 0 || (path[length - 1] != u'\\' && path[length - 1] != u'/')) lstrcatW(path, u"\\");
}

BOOL BuildStartupShortcut(const WCHAR* executable, const WCHAR* folder, WCHAR* shortcut,
                          WCHAR* target) {
  const WCHAR* name = executable;
  for (const WCHAR* at = executable; *at; ++at)
    if (*at == u'\\' || *at == u'/') name = at + 1;
  // Executables here have no extension, and the start-up folder's own path holds full stops
  // (".config"): only a full stop of the file name starts the extension.
  const WCHAR* dot = wcsrchr(name, u'.');
  const int stem = dot ? static_cast<int>(dot - name) : lstrlenW(name);
  const int folder_length = lstrlenW(folder);
  const bool needs_backslash = folder_length == 0 || (folder[folder_length - 1] != u'\\' &&
                                                      folder[folder_length - 1] != u'/');
  if (folder_length + (needs_backslash ? 1 : 0) + stem + 4 >= MAX_PATH) return FALSE;
  if (lstrlenW(executable) + 3 + lstrlenW(JUST_REGISTER_KEYWORD) >= SHORTCUT_TARGET_UNITS)
    return FALSE;

  lstrcpyW(shortcut, folder);
  AddTrailingBackslash(shortcut);
  const int at = lstrlenW(shortcut);
  lstrcpynW(shortcut + at, name, stem + 1);
  lstrcatW(shortcut, u".lnk");

  lstrcpyW(target, u"\"");
  lstrcatW(target, executable);
  lstrcatW(target, u"\" ");
  lstrcatW(target, JUST_REGISTER_KEYWORD);
  return TRUE;
}

void RegisterWithSystem(HINSTANCE instance) {
  ClearAppState();
  App.Instance = instance;

  WCHAR buffer[32] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, buffer, 32)) {
    // Anything but a digit 0 to 6 would index outside the week: the grid then starts on Monday.
    const LONG first = buffer[0] - u'0';
    App.FirstDayOfWeek = first >= 0 && first <= 6 ? first : 0;
  }
  for (int row = 0; row < 7; ++row) {
    // A failed query leaves an empty initial rather than the previous day's letter.
    buffer[0] = 0;
    GetLocaleInfoW(LOCALE_USER_DEFAULT,
                   LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>((App.FirstDayOfWeek + row) % 7),
                   buffer, 32);
    App.DayInitials[row][0] = buffer[0];
    App.DayInitials[row][1] = 0;
  }

  SYSTEMTIME now;
  GetLocalTime(&now);
  App.Today = (now.wDayOfWeek + 6) % 7;

  WCHAR executable[MAX_PATH] = {};
  GetModuleFileNameW(instance, executable, MAX_PATH);
  CeRunAppAtEvent(executable, NOTIFICATION_EVENT_TIME_CHANGE);
  CeRunAppAtEvent(executable, NOTIFICATION_EVENT_TZ_CHANGE);

  WCHAR folder[MAX_PATH];
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, TRUE)) return;
  WCHAR shortcut[MAX_PATH];
  WCHAR target[SHORTCUT_TARGET_UNITS];
  if (!BuildStartupShortcut(executable, folder, shortcut, target)) return;
  SHCreateShortcut(shortcut, target);
}
