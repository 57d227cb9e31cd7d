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

namespace {

// The first letter of text from at on (a full stop or the like is no letter), or 0.
WCHAR LetterFrom(const WCHAR* text, int* at) {
  for (; text[*at]; ++*at)
    if (iswctype(text[*at], _ALPHA)) return towupper(text[*at]);
  return 0;
}

}  // namespace

void MakeDayMarks(WCHAR marks[7][3]) {
  WCHAR narrow[7][32] = {};
  WCHAR abbreviated[7][32] = {};
  for (int day = 0; day < 7; ++day) {
    // A failed query leaves an empty mark rather than the previous day's.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTESTDAYNAME1 + static_cast<LCTYPE>(day),
                   narrow[day], 32);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>(day),
                   abbreviated[day], 32);
    int at = 0;
    const WCHAR letter = LetterFrom(narrow[day][0] ? narrow[day] : abbreviated[day], &at);
    marks[day][0] = letter ? letter : narrow[day][0];
    marks[day][1] = 0;
    marks[day][2] = 0;
  }
  // Two days on one mark read apart by their place, as a calendar's T T and S S do; three on one
  // (Brazilian S for segunda, sexta and sabado) no longer do.
  bool crowded = false;
  for (int day = 0; day < 7; ++day) {
    int sharing = 0;
    for (int other = 0; other < 7; ++other) sharing += marks[other][0] == marks[day][0] ? 1 : 0;
    if (marks[day][0] && sharing >= 3) crowded = true;
  }
  if (!crowded) return;
  // The first letter of the abbreviated name and the first later letter that tells the day from
  // every other: neither of two days that begin alike keeps their common second letter
  // (quarta, quinta: QA, QI; segunda, sexta: SG, SX).
  WCHAR prefix[7][2] = {};
  for (int day = 0; day < 7; ++day) {
    int at = 0;
    prefix[day][0] = LetterFrom(abbreviated[day], &at);
    ++at;
    prefix[day][1] = prefix[day][0] ? LetterFrom(abbreviated[day], &at) : 0;
  }
  for (int day = 0; day < 7; ++day) {
    int at = 0;
    const WCHAR first = LetterFrom(abbreviated[day], &at);
    if (!first) continue;
    for (++at; abbreviated[day][at]; ++at) {
      const WCHAR second = LetterFrom(abbreviated[day], &at);
      if (!second) break;
      bool taken = false;
      for (int other = 0; other < 7; ++other) {
        if (other == day) continue;
        const bool same_prefix = prefix[other][0] == first && prefix[other][1] == second;
        const bool same_mark = other < day && marks[other][0] == first && marks[other][1] == second;
        taken = taken || same_prefix || same_mark;
      }
      if (taken) continue;
      marks[day][0] = first;
      marks[day][1] = second;
      break;
    }
  }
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
  WCHAR marks[7][3];
  MakeDayMarks(marks);
  for (int row = 0; row < 7; ++row)
    lstrcpyW(App.DayInitials[row], marks[(App.FirstDayOfWeek + row) % 7]);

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
