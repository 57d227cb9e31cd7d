// SPDX-License-Identifier: GPL-3.0-or-later
// The bubble's HTML text: today's date, and the weekday on its own line unless the date carries it.
#include "alert/alert_controller.h"
#include "core/app_state.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"

namespace {

// Long date pictures of up to 80 units fit (the platform's own limit for the item), so a long
// picture is used as it stands rather than cut or replaced.
constexpr int kPictureUnits = 81;
constexpr int kDateUnits = 64;
constexpr int kWeekdayUnits = 32;
constexpr WORD kAlphanumeric = _ALPHA | _DIGIT;  // 0x107

bool IsAlphanumeric(WCHAR c) {
  return iswctype(c, kAlphanumeric) != 0;
}

// Index of the first "dddd" in the picture, or -1.
int FindFullWeekday(const WCHAR* picture, int length) {
  for (int i = 0; i + 4 <= length; ++i) {
    if (picture[i] == u'd' && picture[i + 1] == u'd' && picture[i + 2] == u'd' &&
        picture[i + 3] == u'd') {
      return i;
    }
  }
  return -1;
}

// Takes a leading or trailing weekday out of the picture; answers whether the weekday needs a
// line of its own (it does unless it stands inside the date).
bool SplitOffWeekday(WCHAR* picture) {
  const int length = lstrlenW(picture);
  const int at = FindFullWeekday(picture, length);
  if (at < 0) return true;
  if (at == 0) {
    int from = 4;
    while (picture[from] && !IsAlphanumeric(picture[from])) ++from;
    int to = 0;
    while ((picture[to++] = picture[from++]) != 0) {
    }
    return true;
  }
  if (at == length - 4) {
    int end = at;  // one past the last character that stays
    while (end > 0 && !IsAlphanumeric(picture[end - 1])) --end;
    picture[end] = 0;
    return true;
  }
  return false;
}

}  // namespace

void BuildBubbleHtml() {
  if (!App.BubbleHtml) return;
  WCHAR picture[kPictureUnits] = {};
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, picture, kPictureUnits))
    picture[0] = 0;
  const bool weekday_line = SplitOffWeekday(picture);

  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR date[kDateUnits] = {};
  WCHAR weekday[kWeekdayUnits] = {};
  // A failed call leaves its text empty; the buffers bound what the HTML can hold.
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, picture, date, kDateUnits)) date[0] = 0;
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, u"dddd", weekday, kWeekdayUnits)) {
    weekday[0] = 0;
  }
  const WCHAR* line_break = weekday_line ? u"<br><br>" : u"";
  wsprintfW(App.BubbleHtml,
            u"<html><body><center><br><big><b>%s</b></big>%s%s%s</center></body></html>", date,
            line_break, weekday_line ? weekday : u"", line_break);
}
