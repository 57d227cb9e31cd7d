// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/picture.h"

namespace alvora::locale {

namespace {

// Breaks date and time pictures into tokens, edits them and formats values with them. A token is
// either a field, with a letter and a repeat count, or a literal, marked by letter 0. Qt formats
// and platform pictures are parsed into this same form, so removing fields, finding separators,
// writing a picture back and formatting need not deal with quoting rules of the source text.
// Adjacent literals are kept joined, which the removal code relies on when it looks at a field's
// direct neighbours.
bool IsOneOf(char16_t c, const char16_t* letters) {
  for (; *letters; ++letters)
    if (*letters == c) return true;
  return false;
}

// Extends a literal at the end rather than adding a second one, and ignores empty text, so parsing
// leaves no two literals side by side.
void AppendLiteral(Picture* picture, const QString& text) {
  if (text.isEmpty()) return;
  if (!picture->empty() && picture->back().letter == 0) {
    picture->back().literal += text;
    return;
  }
  PictureToken token;
  token.literal = text;
  picture->push_back(token);
}

void AppendField(Picture* picture, char16_t letter, int count) {
  PictureToken token;
  token.letter = letter;
  token.count = count;
  picture->push_back(token);
}

// Reads a quoted run starting after the opening quote at text[i - 1]; i ends past the closing
// quote. An unclosed quote runs to the end.
QString ReadQuoted(const QString& text, qsizetype* i) {
  QString out;
  while (*i < text.size()) {
    const QChar c = text.at(*i);
    ++*i;
    if (c != u'\'') {
      out += c;
      continue;
    }
    // Two quotes inside a run stand for one and do not end it: 'o''clock' reads as o'clock.
    if (*i < text.size() && text.at(*i) == u'\'') {
      out += u'\'';
      ++*i;
      continue;
    }
    break;
  }
  return out;
}

// Pads with zeros but does not cut: 7 at width 2 is "07", and 123 at width 2 stays "123".
QString Number(int value, int width) {
  return QString::number(value).rightJustified(width, u'0');
}

}  // namespace

// Splits text into runs of the given letters and the literals between them: "ddd, d MMM" with d, M
// and y gives ddd, ", ", d, " " and MMM. Letters outside the set are kept as literal text.
Picture ParsePicture(const QString& text, const char16_t* letters) {
  Picture picture;
  qsizetype i = 0;
  while (i < text.size()) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\'') {
      ++i;
      // A quote pair outside a run is one literal quote. ReadQuoted would take the second quote as
      // the closing one and return nothing.
      if (i < text.size() && text.at(i) == u'\'') {
        AppendLiteral(&picture, QStringLiteral("'"));
        ++i;
      } else {
        AppendLiteral(&picture, ReadQuoted(text, &i));
      }
      continue;
    }
    if (IsOneOf(c, letters)) {
      int count = 0;
      while (i < text.size() && text.at(i).unicode() == c) {
        ++count;
        ++i;
      }
      AppendField(&picture, c, count);
      continue;
    }
    AppendLiteral(&picture, QString(QChar(c)));
    ++i;
  }
  return picture;
}

// Writes tokens back as a picture that ParsePicture can read. The literal " de " comes out as "
// 'de' ", so that its d is not taken for a day field.
QString WritePicture(const Picture& picture) {
  QString out;
  for (const PictureToken& token : picture) {
    if (token.letter) {
      out += QString(token.count, QChar(token.letter));
      continue;
    }
    // Only ASCII letters are picture letters; runs of them are quoted, a quote is doubled.
    bool quoting = false;
    for (QChar c : token.literal) {
      if (c == u'\'') {
        out += QStringLiteral("''");  // the same inside and outside quotes
        continue;
      }
      const bool letter = c.unicode() < 0x80 && c.isLetter();
      if (letter != quoting) {
        out += u'\'';
        quoting = letter;
      }
      out += c;
    }
    // A run still open at the end of the literal must be closed, or the next field would be read
    // as quoted text.
    if (quoting) out += u'\'';
  }
  return out;
}

Picture TimePictureFromQt(const QString& format) {
  Picture picture;
  qsizetype i = 0;
  while (i < format.size()) {
    const char16_t c = format.at(i).unicode();
    if (c == u'\'') {
      ++i;
      if (i < format.size() && format.at(i) == u'\'') {
        AppendLiteral(&picture, QStringLiteral("'"));
        ++i;
      } else {
        AppendLiteral(&picture, ReadQuoted(format, &i));
      }
      continue;
    }
    // Qt's marker may be one letter or two (A, AP, ap); each form becomes a single tt field.
    if (c == u'A' || c == u'a') {
      ++i;
      if (i < format.size() && (format.at(i) == u'P' || format.at(i) == u'p')) ++i;
      AppendField(&picture, u't', 2);
      continue;
    }
    // In Qt's format t is the time zone, while here it is the designator. It is relabelled Z so
    // that the 12-hour test below does not mistake a zone for a marker.
    if (IsOneOf(c, u"hHmszt")) {
      int count = 0;
      while (i < format.size() && format.at(i).unicode() == c) {
        ++count;
        ++i;
      }
      // The zone has no letter in the platform's notation and milliseconds are never shown;
      // both are marked here and removed below.
      AppendField(&picture, c == u't' ? u'Z' : c, count);
      continue;
    }
    AppendLiteral(&picture, QString(QChar(c)));
    ++i;
  }
  RemoveFields(&picture, u"Zz");
  // Qt shows h on a 24-hour clock when the format has no AM/PM marker, but h here always counts to
  // 12. Without the change to H, 15:00 under "h:mm" would print as 3:00.
  const bool twelve_hour = HasField(picture, u't');
  for (PictureToken& token : picture)
    if (token.letter == u'h' && !twelve_hour) token.letter = u'H';
  return picture;
}

// Qt and the platform use the same letters and quoting for days, months and years, so no
// translation is needed.
Picture DatePictureFromQt(const QString& format) {
  return ParsePicture(format, u"dMy");
}

bool HasField(const Picture& picture, char16_t letter) {
  for (const PictureToken& token : picture)
    if (token.letter == letter) return true;
  return false;
}

void RemoveFields(Picture* picture, const char16_t* letters) {
  // Removing s from "HH:mm:ss" also trims the ":" before it and leaves "HH:mm". Removing h from
  // "h:mm" has no field before it, so the ":" after it goes and "mm" is left.
  for (size_t i = 0; i < picture->size();) {
    if (!(*picture)[i].letter || !IsOneOf((*picture)[i].letter, letters)) {
      ++i;
      continue;
    }
    bool field_before = false;
    for (size_t j = 0; j < i; ++j)
      if ((*picture)[j].letter) field_before = true;
    // The unit written after the field ("秒", " s") goes with it.
    if (i + 1 < picture->size() && (*picture)[i + 1].letter == 0) {
      QString& after = (*picture)[i + 1].literal;
      qsizetype n = 0;
      while (n < after.size() && after.at(n).isSpace()) ++n;
      qsizetype letters_end = n;
      while (letters_end < after.size() && after.at(letters_end).isLetter()) ++letters_end;
      // Only letters directly after the field, or after spaces, count as its unit; text starting
      // with punctuation is not taken for one.
      if (letters_end > n) after.remove(0, letters_end);
      // The first field takes the separator after it; any other the separator before it.
      if (!field_before) {
        n = 0;
        while (n < after.size() && !after.at(n).isLetter()) ++n;
        after.remove(0, n);
      }
    }
    if (field_before && i > 0 && (*picture)[i - 1].letter == 0) {
      QString& before = (*picture)[i - 1].literal;
      // Trimming stops at a letter, so the unit of the previous field survives: "H時mm分ss秒" without
      // s becomes "H時mm分".
      qsizetype n = before.size();
      while (n > 0 && !before.at(n - 1).isLetter()) --n;
      before.truncate(n);
    }
    picture->erase(picture->begin() + static_cast<std::ptrdiff_t>(i));
    // Drop literals emptied above and join neighbours that now touch.
    Picture joined;
    for (PictureToken& token : *picture) {
      if (token.letter == 0 && token.literal.isEmpty()) continue;
      if (token.letter == 0 && !joined.empty() && joined.back().letter == 0)
        joined.back().literal += token.literal;
      else
        joined.push_back(token);
    }
    *picture = joined;
    // Erasing and joining shift the indexes, so the scan starts over. It ends because each restart
    // follows the removal of one field.
    i = 0;
  }
}

// Returns the text directly before the first next_letters field that follows the first
// first_letters field. For "h:mm tt" with hH and m that is ":". An empty result can mean touching
// fields or no such pair.
QString SeparatorBetween(const Picture& picture, const char16_t* first_letters,
                         const char16_t* next_letters) {
  size_t i = 0;
  while (i < picture.size() && !(picture[i].letter && IsOneOf(picture[i].letter, first_letters)))
    ++i;
  QString separator;
  // The increment steps past the first field. If none was found, i is already at the end and the
  // loop does not run.
  for (++i; i < picture.size(); ++i) {
    if (picture[i].letter == 0) {
      separator += picture[i].literal;
      continue;
    }
    if (IsOneOf(picture[i].letter, next_letters)) return separator;
    // Another field lies in between, so the text before it does not belong to the separator.
    separator.clear();
  }
  return QString();
}

QString FormatTime(const Picture& picture, const SYSTEMTIME& time, const QLocale& locale,
                   bool force_24_hour) {
  QString out;
  const int hour = time.wHour;
  for (const PictureToken& token : picture) {
    // Counts above 2 print like 2, so "hhh" gives the same digits as "hh".
    const int width = token.count >= 2 ? 2 : 1;
    switch (token.letter) {
      case 0:
        out += token.literal;
        break;
      case u'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1. Forcing 24 hours changes only h
        // fields; a t field is still printed unless it was removed from the picture beforehand.
        out += Number(force_24_hour ? hour : (hour % 12 == 0 ? 12 : hour % 12), width);
        break;
      case u'H':
        out += Number(hour, width);
        break;
      case u'm':
        out += Number(time.wMinute, width);
        break;
      case u's':
        out += Number(time.wSecond, width);
        break;
      case u't': {
        const QString marker = hour < 12 ? locale.amText() : locale.pmText();
        out += token.count >= 2 ? marker : marker.left(1);
        break;
      }
      default:
        out += QString(token.count, QChar(token.letter));
    }
  }
  return out;
}

QString FormatDate(const Picture& picture, const QDate& date, const QLocale& locale) {
  // Next to a day number a month name takes its format form (the genitive where the language
  // has one); alone it is the nominative.
  bool day_number = false;
  for (const PictureToken& token : picture)
    if (token.letter == u'd' && token.count <= 2) day_number = true;
  QString out;
  for (const PictureToken& token : picture) {
    switch (token.letter) {
      case 0:
        out += token.literal;
        break;
      case u'd':
        // For one or two letters the count is also the width: the 7th is "7" with d and "07" with
        // dd. Three letters give the short day name, four or more the long one.
        if (token.count <= 2)
          out += Number(date.day(), token.count);
        else
          out += locale.dayName(date.dayOfWeek(),
                                token.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        break;
      case u'M':
        if (token.count <= 2) {
          out += Number(date.month(), token.count);
        } else {
          const QLocale::FormatType type =
              token.count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
          out += day_number ? locale.monthName(date.month(), type)
                            : locale.standaloneMonthName(date.month(), type);
        }
        break;
      case u'y':
        // The year 2005 is "5" with y, "05" with yy and "2005" with three or more; 987 is padded
        // to "0987".
        if (token.count <= 2)
          out += Number(date.year() % 100, token.count);
        else
          out += Number(date.year(), 4);
        break;
      case u'g':
        // The Gregorian era has no name in the locale data; nothing is shown for it.
        break;
      default:
        out += QString(token.count, QChar(token.letter));
    }
  }
  return out;
}

}  // namespace alvora::locale
