// SPDX-License-Identifier: GPL-3.0-or-later
// Platform-internal: time and date pictures in the platform's notation, read from QLocale's
// formats and written out with the locale's names.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <vector>

#include "platform/base/time.h"

namespace alvora::locale {

// One field (letter and how many times it is repeated) or, with letter 0, literal text.
struct PictureToken {
  char16_t letter = 0;
  int count = 0;
  QString literal;
};
using Picture = std::vector<PictureToken>;

inline constexpr char16_t kTimeLetters[] = u"hHmst";
inline constexpr char16_t kDateLetters[] = u"dMyg";

// Reads a picture in the platform's notation: runs of the given letters are fields, text in
// single quotes is literal ('' is one quote), everything else is literal as it stands.
Picture ParsePicture(const QString& text, const char16_t* letters);
// Back to the platform's notation; literal text with letters in it is quoted.
QString WritePicture(const Picture& picture);

// QLocale's time format (h is 12-hour only beside AP, t is the zone) in the platform's notation,
// without zone and milliseconds.
Picture TimePictureFromQt(const QString& format);
// QLocale's date format: the letters are the platform's.
Picture DatePictureFromQt(const QString& format);

// Removes every field whose letter is in letters together with its unit text ("秒", " s") and
// its separator: the punctuation and blanks before it, or after it when it is the first field.
void RemoveFields(Picture* picture, const char16_t* letters);

bool HasField(const Picture& picture, char16_t letter);
// The literal text between the first field of first_letters and the next field of next_letters;
// empty when there is none.
QString SeparatorBetween(const Picture& picture, const char16_t* first_letters,
                         const char16_t* next_letters);

QString FormatTime(const Picture& picture, const SYSTEMTIME& time, const QLocale& locale,
                   bool force_24_hour);
QString FormatDate(const Picture& picture, const QDate& date, const QLocale& locale);

}  // namespace alvora::locale
