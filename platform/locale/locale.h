// SPDX-License-Identifier: GPL-3.0-or-later
// Locale queries, time and date formatting and string comparison in the platform's names.
// The user's locale comes from the environment as usual (LC_ALL, then LC_TIME, then LANG; "C",
// "POSIX" or nothing is the C locale), read afresh on every call, with the data of QLocale, which
// knows every locale whether or not the system has it installed. Pictures use the platform's
// notation: h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (designator), d dd ddd dddd, M MM
// MMM MMMM, y yy yyyy, text in single quotes taken as it stands ('' is one quote). Digits are
// always ASCII, so that what is formatted can be read back by the program's own parsers.
#pragma once

#include "platform/base/error.h"
#include "platform/base/time.h"
#include "platform/base/types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// Every locale number below answers the user's locale, except LOCALE_INVARIANT (the C locale).
// Any other number fails with ERROR_INVALID_PARAMETER.
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// GetLocaleInfoW items. Added to an item: the locale's data without user overrides (there are
// none here, so it changes nothing).
#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define LOCALE_SNAME 0x005C              // "en-US"
#define LOCALE_SDECIMAL 0x000E           // decimal separator
#define LOCALE_STHOUSAND 0x000F          // group separator
#define LOCALE_SDATE 0x001D              // date separator, from the short date picture
#define LOCALE_STIME 0x001E              // time separator: the text between hours and minutes
#define LOCALE_SSHORTDATE 0x001F         // "M/d/yy"
#define LOCALE_SLONGDATE 0x0020          // "dddd, MMMM d, yyyy"
#define LOCALE_ITIME 0x0023              // "0" 12-hour clock with designators, "1" 24-hour clock
#define LOCALE_ITLZERO 0x0025            // "1" when hours have a leading zero
#define LOCALE_S1159 0x0028              // AM designator
#define LOCALE_S2359 0x0029              // PM designator
#define LOCALE_SDAYNAME1 0x002A          // Monday; ...7 is Sunday
#define LOCALE_SABBREVDAYNAME1 0x0031    // Mon; ...7 is Sun
#define LOCALE_SSHORTESTDAYNAME1 0x0060  // the calendar's narrowest mark, "M"; ...7 is Sunday
#define LOCALE_SMONTHNAME1 0x0038        // January; ...12 at 0x0043
#define LOCALE_SABBREVMONTHNAME1 0x0044  // Jan; ...12 at 0x004F
#define LOCALE_STIMEFORMAT 0x1003        // the time picture with seconds: "h:mm:ss tt"
#define LOCALE_IFIRSTDAYOFWEEK 0x100C    // "0" Monday ... "6" Sunday

// Copies the item with its terminator into data and answers the units written, terminator
// included. With data_units 0, answers the units needed and writes nothing. 0 on failure:
// ERROR_INSUFFICIENT_BUFFER (nothing useful written), ERROR_INVALID_FLAGS for an item not listed
// above, ERROR_INVALID_PARAMETER for a null buffer with a size or another locale number.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int data_units);

#define TIME_NOMINUTESORSECONDS 0x0001
#define TIME_NOSECONDS 0x0002
#define TIME_NOTIMEMARKER 0x0004
#define TIME_FORCE24HOURFORMAT 0x0008

// Formats time (null: now, GetLocalTime) with the picture, or with the locale's own when picture
// is null: with TIME_NOSECONDS the locale's short time form (whose seconds, where it has any as
// the C locale's "HH:mm:ss" does, are removed), else LOCALE_STIMEFORMAT. The flags apply to any
// picture: a removed field goes with the separator before it. Answers as GetLocaleInfoW does;
// ERROR_INVALID_PARAMETER for an hour, minute or second out of range.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR data,
                   int data_units);

#define DATE_SHORTDATE 0x0001
#define DATE_LONGDATE 0x0002

// Formats date (null: today) with the picture, or with the locale's short or long date picture
// when picture is null. The day of the week comes from the date; wDayOfWeek is not read.
// ERROR_INVALID_PARAMETER for a date that does not exist, ERROR_INVALID_FLAGS for a picture
// together with DATE_SHORTDATE or DATE_LONGDATE, or both of these.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR data,
                   int data_units);

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Linguistic comparison under the locale's collation. A negative count means the text runs to
// its terminator. Answers CSTR_*; 0 with ERROR_INVALID_PARAMETER for a null text, with
// ERROR_INVALID_FLAGS for flags other than those above.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int count1, LPCWSTR text2, int count2);

namespace alvora {
// For tests in the same process: while set, the user's locale is this one ("en_US", "de_DE",
// "C") whatever the environment says. Null returns to the environment.
void SetLocaleOverride(const char* name);
}  // namespace alvora
