// SPDX-License-Identifier: GPL-3.0-or-later
// GetTimeFormatW and GetDateFormatW: pictures in the platform's notation, names from QLocale.
#include "platform/locale/locale.h"
#include "platform/locale/picture.h"
#include "platform/locale/user_locale.h"

using alvora::locale::Picture;

namespace {

// Formats a time or a date as text in a locale's style. Both calls take the same path:
// ResolveLocale picks the QLocale, flags and ranges are checked, a Picture comes from the caller's
// text or from the locale's own format, and Answer writes the result or reports the size needed. A
// failed check returns 0 with the last error set, before anything is written to the caller's
// buffer.
QString FromWide(LPCWSTR text) {
  return QString::fromUtf16(text);
}

}  // namespace

int GetTimeFormatW(LCID id, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture_text, LPWSTR data,
                   int data_units) {
  QLocale locale;
  if (!alvora::locale::ResolveLocale(id, &locale)) return 0;
  const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                      TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE;
  // LOCALE_NOUSEROVERRIDE is accepted but changes nothing in the result.
  if (flags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Declared outside the if because time may point at it until the end of the call.
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  // Only the clock fields are tested; the date part of the structure may hold anything.
  if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Picture picture;
  if (picture_text) {
    picture = alvora::locale::ParsePicture(FromWide(picture_text), alvora::locale::kTimeLetters);
  } else {
    // Without seconds the locale's own short form reads best ("HH 'h' mm", "AP h:mm"); the
    // long form stripped of its seconds would keep their unit text in some languages.
    const bool no_seconds = flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS);
    picture = alvora::locale::TimePictureFromQt(
        locale.timeFormat(no_seconds ? QLocale::ShortFormat : QLocale::LongFormat));
  }
  // The letters are a set: dropping minutes drops seconds as well. This applies to a caller's
  // picture too.
  if (flags & TIME_NOMINUTESORSECONDS)
    alvora::locale::RemoveFields(&picture, u"ms");
  else if (flags & TIME_NOSECONDS)
    alvora::locale::RemoveFields(&picture, u"s");
  if (flags & TIME_NOTIMEMARKER) alvora::locale::RemoveFields(&picture, u"t");
  const QString text =
      alvora::locale::FormatTime(picture, *time, locale, flags & TIME_FORCE24HOURFORMAT);
  return alvora::locale::Answer(text, data, data_units);
}

int GetDateFormatW(LCID id, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture_text, LPWSTR data,
                   int data_units) {
  QLocale locale;
  if (!alvora::locale::ResolveLocale(id, &locale)) return 0;
  const DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  // Both kinds together are refused, and so is a kind beside a picture, which would leave two
  // formats to choose from. With neither, the short format is used.
  if ((flags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE)) ||
      kinds == (DATE_SHORTDATE | DATE_LONGDATE) || (picture_text && kinds)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME today;
  if (!date) {
    GetLocalTime(&today);
    date = &today;
  }
  // The date is rebuilt from year, month and day, so 30 February is refused and wDayOfWeek is not
  // looked at.
  const QDate day(date->wYear, date->wMonth, date->wDay);
  if (!day.isValid() || date->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Picture picture;
  if (picture_text)
    picture = alvora::locale::ParsePicture(FromWide(picture_text), alvora::locale::kDateLetters);
  else
    picture = alvora::locale::DatePictureFromQt(
        locale.dateFormat(kinds == DATE_LONGDATE ? QLocale::LongFormat : QLocale::ShortFormat));
  return alvora::locale::Answer(alvora::locale::FormatDate(picture, day, locale), data, data_units);
}
