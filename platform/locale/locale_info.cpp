// SPDX-License-Identifier: GPL-3.0-or-later
// GetLocaleInfoW over QLocale.
#include "platform/locale/locale.h"
#include "platform/locale/picture.h"
#include "platform/locale/user_locale.h"

using alvora::locale::Answer;
using alvora::locale::Picture;

namespace {

// Answers false, with out untouched, for an item it does not know. The name items are runs of
// consecutive numbers, so they are matched by range before the switch takes the single items. The
// caller must have removed LOCALE_NOUSEROVERRIDE, or no range or case would match.
bool ItemText(const QLocale& locale, LCTYPE type, QString* out) {
  // Both sides count from Monday, so the offset plus one is Qt's day: 0x002C is offset 2, day 3,
  // Wednesday. The run ends at 0x0030, just before LOCALE_SABBREVDAYNAME1.
  if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7) {
    *out = locale.dayName(static_cast<int>(type - LOCALE_SDAYNAME1) + 1, QLocale::LongFormat);
    return true;
  }
  if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7) {
    *out =
        locale.dayName(static_cast<int>(type - LOCALE_SABBREVDAYNAME1) + 1, QLocale::ShortFormat);
    return true;
  }
  if (type >= LOCALE_SSHORTESTDAYNAME1 && type < LOCALE_SSHORTESTDAYNAME1 + 7) {
    // The C locale's narrow names are the digits 1 to 7; its other names are English, and so is
    // this one.
    const QLocale& named = locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
    *out =
        named.dayName(static_cast<int>(type - LOCALE_SSHORTESTDAYNAME1) + 1, QLocale::NarrowFormat);
    return true;
  }
  // The standalone form is the month's name without a day beside it, which some languages spell
  // differently from the form inside a date.
  if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12) {
    *out = locale.standaloneMonthName(static_cast<int>(type - LOCALE_SMONTHNAME1) + 1,
                                      QLocale::LongFormat);
    return true;
  }
  if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12) {
    *out = locale.standaloneMonthName(static_cast<int>(type - LOCALE_SABBREVMONTHNAME1) + 1,
                                      QLocale::ShortFormat);
    return true;
  }
  // Read once for the three items that examine the short time: LOCALE_STIME, LOCALE_ITIME and
  // LOCALE_ITLZERO.
  const Picture short_time =
      alvora::locale::TimePictureFromQt(locale.timeFormat(QLocale::ShortFormat));
  switch (type) {
    // The C locale's name is the empty string, which is still a success: the caller gets 1 unit,
    // the terminator.
    case LOCALE_SNAME:
      *out = locale == QLocale::c() ? QString() : locale.name().replace(u'_', u'-');
      return true;
    case LOCALE_SDECIMAL:
      *out = locale.decimalPoint();
      return true;
    case LOCALE_STHOUSAND:
      *out = locale.groupSeparator();
      return true;
    case LOCALE_SDATE:
      *out = alvora::locale::SeparatorBetween(
          alvora::locale::DatePictureFromQt(locale.dateFormat(QLocale::ShortFormat)), u"dMy",
          u"dMy");
      return true;
    case LOCALE_STIME:
      *out = alvora::locale::SeparatorBetween(short_time, u"hH", u"m");
      // A picture with no text between hours and minutes still yields a usable separator.
      if (out->isEmpty()) *out = QStringLiteral(":");
      return true;
    case LOCALE_SSHORTDATE:
      *out = alvora::locale::WritePicture(
          alvora::locale::DatePictureFromQt(locale.dateFormat(QLocale::ShortFormat)));
      return true;
    case LOCALE_SLONGDATE:
      *out = alvora::locale::WritePicture(
          alvora::locale::DatePictureFromQt(locale.dateFormat(QLocale::LongFormat)));
      return true;
    case LOCALE_ITIME:
      *out = alvora::locale::HasField(short_time, u't') ? QStringLiteral("0") : QStringLiteral("1");
      return true;
    // The first hour field decides: "HH:mm" has count 2 and gives "1", "h:mm tt" gives "0", as
    // does a picture without hours.
    case LOCALE_ITLZERO: {
      *out = QStringLiteral("0");
      for (const auto& token : short_time) {
        if (token.letter == u'h' || token.letter == u'H') {
          if (token.count >= 2) *out = QStringLiteral("1");
          break;
        }
      }
      return true;
    }
    case LOCALE_S1159:
      *out = locale.amText();
      return true;
    case LOCALE_S2359:
      *out = locale.pmText();
      return true;
    case LOCALE_STIMEFORMAT:
      *out = alvora::locale::WritePicture(
          alvora::locale::TimePictureFromQt(locale.timeFormat(QLocale::LongFormat)));
      return true;
    case LOCALE_IFIRSTDAYOFWEEK:
      // Qt counts Monday as 1; the platform's digit 0 is Monday.
      *out = QString::number(static_cast<int>(locale.firstDayOfWeek()) - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace

// The locale number is checked before the item and the item before the buffer, so with several bad
// arguments the first of these sets the error.
int GetLocaleInfoW(LCID id, LCTYPE type, LPWSTR data, int data_units) {
  QLocale locale;
  if (!alvora::locale::ResolveLocale(id, &locale)) return 0;
  QString text;
  // Clearing the flag turns 0x8000001F into 0x001F, LOCALE_SSHORTDATE.
  if (!ItemText(locale, type & ~LOCALE_NOUSEROVERRIDE, &text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // For "en-US" a data_units of 0 answers 6, five letters and the terminator.
  return Answer(text, data, data_units);
}
