// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/time_text.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/window/controls.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace {

constexpr WORD kAlphanumeric = 0x107;  // alphabetic, upper case, lower case, digit
constexpr WORD kDigit = 4;

// Reads a run of ASCII digits that IsAllDigits has passed. A run too long for 32 bits would wrap
// in _wtol and could come back as a plausible time, so it is refused instead.
constexpr int kEntries = 48;     // the half hours of a day
constexpr int kPageEntries = 7;  // a page of the list: the rows it shows, less one

// The combo box's own procedure, under the time lists' one.
WNDPROC ComboBoxDefault = nullptr;

bool ReadDigits(const WCHAR* digits, LONG* value) {
  while (*digits == u'0' && digits[1]) ++digits;
  if (wcslen(digits) > 9) return false;
  *value = _wtol(digits);
  return *value >= 0;
}

}  // namespace

void FormatMinuteOfDay(LONG minute, WCHAR* text) {
  SYSTEMTIME time = {};
  time.wHour = static_cast<WORD>(minute / 60);
  time.wMinute = static_cast<WORD>(minute % 60);
  // A minute beyond the day (an edited registry) fails the formatting; show nothing rather than
  // whatever the buffer held.
  text[0] = 0;
  if (minute < 0) return;
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, TIME_TEXT_UNITS);
}

void FormatSlotTime(int column, DayIndex day, WCHAR* text) {
  const AlarmSlot& slot = column == 0 ? Settings.Weekly[day] : Settings.ThisWeek[day];
  FormatMinuteOfDay(slot.Minute, text);
}

void FillTimeList(HWND dialog, int combo_id) {
  HWND combo = GetDlgItem(dialog, combo_id);
  if (combo && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(combo, GWLP_WNDPROC)) != TimeListProc) {
    ComboBoxDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TimeListProc)));
  }
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (LONG minute = 0; minute < 24 * 60; minute += 30) {
    WCHAR text[TIME_TEXT_UNITS];
    FormatMinuteOfDay(minute, text);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

int StepTimeEntry(LONG minute, int steps) {
  if (steps == 0 || minute < 0 || minute >= 24 * 60) return -1;
  // Later: the entries up to the minute are behind; earlier: those from the minute on are.
  int entry = steps > 0 ? minute / 30 + steps : (minute + 29) / 30 + steps;
  entry = entry < 0 ? 0 : (entry >= kEntries ? kEntries - 1 : entry);
  const LONG lands = entry * 30;
  if ((steps > 0 && lands <= minute) || (steps < 0 && lands >= minute)) return -1;
  return entry;
}

LRESULT CALLBACK TimeListProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
  int steps = 0;
  if (message == WM_KEYDOWN) {
    steps = wParam == VK_UP      ? -1
            : wParam == VK_DOWN  ? 1
            : wParam == VK_PRIOR ? -kPageEntries
            : wParam == VK_NEXT  ? kPageEntries
                                 : 0;
  } else if (message == WM_MOUSEWHEEL) {
    // A turn away from the user goes up the list.
    steps = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
  }
  WCHAR text[TIME_TEXT_UNITS];
  LONG minute = 0;
  if (steps == 0 || GetWindowTextW(combo, text, TIME_TEXT_UNITS) == 0 ||
      !ParseTimeText(text, &minute)) {
    return CallWindowProcW(ComboBoxDefault, combo, message, wParam, lParam);
  }
  const int entry = StepTimeEntry(minute, steps);
  if (entry < 0) return 0;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  // What the user types next replaces the chosen time.
  SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  return 0;
}

WCHAR* FindDesignatorAtEnd(WCHAR* text, const WCHAR* designator, DWORD flags) {
  if (!text || !designator) return nullptr;
  const int length = lstrlenW(text);
  const int designator_length = lstrlenW(designator);
  for (int at = length - designator_length; at >= 0; --at) {
    if (CompareStringW(LOCALE_USER_DEFAULT, flags, text + at, -1, designator, designator_length) ==
        CSTR_EQUAL)
      return text + at;
  }
  return nullptr;
}

WCHAR* FindDesignatorAtStart(WCHAR* text, const WCHAR* designator, DWORD flags) {
  if (!text || !designator) return nullptr;
  const int designator_length = lstrlenW(designator);
  if (designator_length == 0 || lstrlenW(text) < designator_length) return nullptr;
  if (CompareStringW(LOCALE_USER_DEFAULT, flags, text, designator_length, designator,
                     designator_length) != CSTR_EQUAL)
    return nullptr;
  return text + designator_length;
}

void TrimToAlphanumeric(WCHAR** text) {
  while (**text && !iswctype(**text, kAlphanumeric)) ++*text;
  int length = lstrlenW(*text);
  while (length > 0 && !iswctype((*text)[length - 1], kAlphanumeric)) (*text)[--length] = 0;
}

BOOL IsAllDigits(const WCHAR* text) {
  for (; *text; ++text)
    if (!iswctype(*text, kDigit)) return FALSE;
  return TRUE;
}

BOOL ParseTimeText(WCHAR* text, LONG* minute) {
  WCHAR clock_kind[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, clock_kind, 4);
  WCHAR* am_at = nullptr;
  WCHAR* pm_at = nullptr;
  if (clock_kind[0] == u'0') {
    WCHAR am[32] = {};
    WCHAR pm[32] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, am, 32);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S2359, pm, 32);
    if (CompareStringW(LOCALE_USER_DEFAULT, 0, am, -1, pm, -1) != CSTR_EQUAL) {
      if (am[0]) am_at = FindDesignatorAtEnd(text, am, NORM_IGNORECASE);
      if (pm[0]) pm_at = FindDesignatorAtEnd(text, pm, NORM_IGNORECASE);
      if (am_at) *am_at = 0;
      if (pm_at) *pm_at = 0;
      if (am_at && pm_at) return FALSE;
      // A locale that writes the designator first (Korean, Chinese) shows "오후 7:30" in its own
      // list of times: that order is read too, or none of its times could be chosen.
      if (!am_at && !pm_at) {
        WCHAR* after_am = am[0] ? FindDesignatorAtStart(text, am, NORM_IGNORECASE) : nullptr;
        WCHAR* after_pm = pm[0] ? FindDesignatorAtStart(text, pm, NORM_IGNORECASE) : nullptr;
        if (after_am && after_pm) return FALSE;
        if (after_am) am_at = text;
        if (after_pm) pm_at = text;
        if (after_am || after_pm) text = after_am ? after_am : after_pm;
      }
    }
  }

  WCHAR separator[32] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 32);
  WCHAR* hours = text;
  WCHAR* minutes = nullptr;
  WCHAR* split = nullptr;
  int separator_length = lstrlenW(separator);
  // An empty separator would be found at the very start and leave no hours; it counts as none.
  if (separator_length > 0) {
    for (WCHAR* at = text; *at && !split; ++at) {
      int i = 0;
      while (i < separator_length && at[i] == separator[i]) ++i;
      if (i == separator_length) split = at;
    }
  }
  if (!split) {
    split = const_cast<WCHAR*>(wcschr(text, u'.'));
    separator_length = 1;
  }
  if (split) {
    *split = 0;
    minutes = split + separator_length;
  }

  TrimToAlphanumeric(&hours);
  if (!hours[0] || !IsAllDigits(hours)) return FALSE;
  if (minutes) {
    TrimToAlphanumeric(&minutes);
    if (!IsAllDigits(minutes)) return FALSE;
  }

  LONG hour = 0;
  LONG minute_value = 0;
  if (!ReadDigits(hours, &hour)) return FALSE;
  if (minutes && minutes[0] && !ReadDigits(minutes, &minute_value)) return FALSE;

  // Without a separator a long or zero-led digit run is hours and minutes: 730 and 0730 are
  // 7:30, 07 is 0:07.
  if (!split && (hour >= 100 || hours[0] == u'0')) {
    minute_value = hour % 100;
    hour /= 100;
  }
  if (am_at && hour == 12) hour = 0;
  if (pm_at && hour < 12) hour += 12;
  if (minute_value >= 60 || hour >= 24) return FALSE;
  *minute = hour * 60 + minute_value;
  return TRUE;
}
