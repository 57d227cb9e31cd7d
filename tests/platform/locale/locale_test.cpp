// SPDX-License-Identifier: GPL-3.0-or-later
// What the program relies on of the locale calls: the items it queries, the time text without
// seconds, pictures in the platform's notation, the size convention and case-blind comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/locale/locale.h"

namespace {

// Pins down the text and error codes that GetLocaleInfoW, GetTimeFormatW, GetDateFormatW and
// CompareStringW give under chosen locales. A test picks a locale with SetLocaleOverride, or
// through environment variables, then calls small helpers that turn the wide result into UTF-8, or
// a failure into "<error N>", so that success and failure compare as plain strings. The sentinel
// below is put into the thread's last error before calls; a failure that sets no code then shows
// up as 3735928559 rather than as a stale but plausible error.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The override is held outside the fixture object, so a fresh fixture for each test would not
// clear it by itself.
class LocaleTest : public ::testing::Test {
 protected:
  // Runs after failed tests too. LocaleComesFromTheEnvironment sets no override until its end, so
  // it depends on this reset when another test has run before it.
  void TearDown() override { alvora::SetLocaleOverride(nullptr); }
};

// Queries one item under the current locale. The "?" put in first makes a call that reports a
// length but writes nothing visible in the result.
std::string Info(LCTYPE type) {
  WCHAR buffer[80];
  buffer[0] = u'?';
  SetLastError(kSentinel);
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 80);
  if (n == 0) return "<error " + std::to_string(GetLastError()) + ">";
  // The returned count includes the terminator: "AM" gives 3. EXPECT is needed here, since ASSERT
  // does a bare return and does not compile in a function that returns a string.
  EXPECT_EQ(static_cast<size_t>(n), wcslen(buffer) + 1);
  return alvora::ToUtf8(buffer);
}

// Formats a time on a fixed date, 3 June 2009. Without a picture the locale's own time format is
// used.
std::string Time(DWORD flags, WORD hour, WORD minute, WORD second, LPCWSTR picture = nullptr) {
  SYSTEMTIME t{2009, 6, 0, 3, hour, minute, second, 0};
  WCHAR buffer[64] = u"?";
  SetLastError(kSentinel);
  const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, buffer, 64);
  if (n == 0) return "<error " + std::to_string(GetLastError()) + ">";
  EXPECT_EQ(static_cast<size_t>(n), wcslen(buffer) + 1);
  return alvora::ToUtf8(buffer);
}

// Formats a date. The weekday field stays 0, which would mean Sunday, yet 3 June 2009 is expected
// as Wednesday: the name has to come from year, month and day.
std::string Date(DWORD flags, WORD year, WORD month, WORD day, LPCWSTR picture = nullptr) {
  SYSTEMTIME t{year, month, 0, day, 0, 0, 0, 0};
  WCHAR buffer[80] = u"?";
  SetLastError(kSentinel);
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, buffer, 80);
  if (n == 0) return "<error " + std::to_string(GetLastError()) + ">";
  return alvora::ToUtf8(buffer);
}

struct ItemCase {
  const char* locale;
  LCTYPE type;
  const char* expected;
};

// Day and month items are consecutive, with Monday and January first, so LOCALE_SABBREVDAYNAME1 +
// 6 is Sunday and LOCALE_SMONTHNAME1 + 11 is December. The first day of the week counts from
// Monday as 0, hence "6" for Sunday and "5" for Saturday. LOCALE_ITIME is "0" for a 12-hour clock
// and "1" for a 24-hour one.
TEST_F(LocaleTest, ItemsOfSeveralLocales) {
  const ItemCase cases[] = {
      {"en_US", LOCALE_IFIRSTDAYOFWEEK, "6"},
      {"en_US", LOCALE_ITIME, "0"},
      {"en_US", LOCALE_S1159, "AM"},
      {"en_US", LOCALE_S2359, "PM"},
      {"en_US", LOCALE_STIME, ":"},
      {"en_US", LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
      {"en_US", LOCALE_SSHORTDATE, "M/d/yy"},
      {"en_US", LOCALE_STIMEFORMAT, "h:mm:ss tt"},
      {"en_US", LOCALE_SABBREVDAYNAME1, "Mon"},
      {"en_US", LOCALE_SABBREVDAYNAME1 + 6, "Sun"},
      {"en_US", LOCALE_SDAYNAME1 + 2, "Wednesday"},
      {"en_US", LOCALE_SMONTHNAME1 + 11, "December"},
      {"en_US", LOCALE_SDATE, "/"},
      {"en_US", LOCALE_SNAME, "en-US"},
      {"en_US", LOCALE_ITLZERO, "0"},
      {"de_DE", LOCALE_IFIRSTDAYOFWEEK, "0"},
      {"de_DE", LOCALE_ITIME, "1"},
      {"de_DE", LOCALE_ITLZERO, "1"},
      {"de_DE", LOCALE_STIMEFORMAT, "HH:mm:ss"},
      {"de_DE", LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"},
      {"de_DE", LOCALE_SDATE, "."},
      {"fi_FI", LOCALE_STIME, "."},
      {"fr_CA", LOCALE_STIME, " h "},
      {"da_DK", LOCALE_SLONGDATE, "dddd 'den' d. MMMM yyyy"},
      {"ko_KR", LOCALE_ITIME, "0"},
      {"ko_KR", LOCALE_S1159, "오전"},
      {"ko_KR", LOCALE_SABBREVDAYNAME1, "월"},
      {"en_US", LOCALE_SSHORTESTDAYNAME1, "M"},
      {"es_ES", LOCALE_SSHORTESTDAYNAME1 + 2, "X"},
      {"pt_BR", LOCALE_SSHORTESTDAYNAME1 + 6, "D"},
      {"C", LOCALE_SSHORTESTDAYNAME1 + 3, "T"},
      {"ar_EG", LOCALE_IFIRSTDAYOFWEEK, "5"},
      {"C", LOCALE_ITIME, "1"},
      {"C", LOCALE_STIMEFORMAT, "HH:mm:ss"},
      {"C", LOCALE_IFIRSTDAYOFWEEK, "0"},
  };
  for (const ItemCase& c : cases) {
    alvora::SetLocaleOverride(c.locale);
    // The locale and the item in hex tell which table row failed, as all rows share this line.
    EXPECT_EQ(Info(c.type), c.expected) << c.locale << " item 0x" << std::hex << c.type;
  }
}

TEST_F(LocaleTest, SizeConventionAndErrors) {
  alvora::SetLocaleOverride("en_US");
  WCHAR buffer[8];
  SetLastError(kSentinel);
  // A null buffer with size 0 only asks for the size: two letters of "AM" plus the terminator make
  // 3.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, nullptr, 0), 3);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, buffer, 3), 3);
  // Success must leave the last error alone; this covers both calls above.
  EXPECT_EQ(GetLastError(), kSentinel);
  // Two units hold the letters but not the terminator, so the call fails instead of cutting the
  // text.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, buffer, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  SetLastError(kSentinel);
  // An unknown item is reported as bad flags, while the explicit locale value in the next check is
  // a bad parameter.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(kSentinel);
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_S1159, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(kSentinel);
  // Null is accepted only together with size 0; with a claimed size of 8 it is an error.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  SYSTEMTIME t{2009, 6, 0, 3, 7, 30, 0, 0};
  WCHAR small[4] = u"???";
  SetLastError(kSentinel);
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, small, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // "7:30 AM" is 7 characters, 8 with the terminator.
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, nullptr, 0), 8);
}

struct TimeCase {
  const char* locale;
  DWORD flags;
  WORD hour, minute, second;
  const char* expected;
};

// Hours 0 and 12 both print as 12 and differ only in the marker. Forcing 24 hours changes the hour
// but keeps the marker, so 19:05 becomes "19:05 PM".
TEST_F(LocaleTest, TimeTextOfTheLocale) {
  const TimeCase cases[] = {
      {"en_US", TIME_NOSECONDS, 7, 30, 15, "7:30 AM"},
      {"en_US", TIME_NOSECONDS, 19, 5, 0, "7:05 PM"},
      {"en_US", TIME_NOSECONDS, 0, 0, 0, "12:00 AM"},
      {"en_US", TIME_NOSECONDS, 12, 0, 0, "12:00 PM"},
      {"en_US", 0, 7, 30, 15, "7:30:15 AM"},
      {"en_US", TIME_NOSECONDS | TIME_NOTIMEMARKER, 19, 5, 0, "7:05"},
      {"en_US", TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, 19, 5, 0, "19:05 PM"},
      {"en_US", TIME_NOMINUTESORSECONDS, 19, 5, 0, "7 PM"},
      {"de_DE", TIME_NOSECONDS, 7, 30, 15, "07:30"},
      {"de_DE", 0, 23, 59, 1, "23:59:01"},
      // The C locale's short form carries seconds; they must go.
      {"C", TIME_NOSECONDS, 7, 30, 15, "07:30"},
      {"C", 0, 7, 30, 15, "07:30:15"},
      {"fi_FI", TIME_NOSECONDS, 7, 30, 0, "7.30"},
      {"ko_KR", TIME_NOSECONDS, 19, 30, 0, "오후 7:30"},
      {"fr_CA", TIME_NOSECONDS, 7, 5, 0, "07 h 05"},
      {"ja_JP", 0, 7, 5, 9, "7時05分09秒"},
  };
  for (const TimeCase& c : cases) {
    alvora::SetLocaleOverride(c.locale);
    EXPECT_EQ(Time(c.flags, c.hour, c.minute, c.second), c.expected)
        << c.locale << " flags " << c.flags;
  }
}

TEST_F(LocaleTest, TimePictures) {
  alvora::SetLocaleOverride("en_US");
  EXPECT_EQ(Time(0, 7, 5, 9, u"hh:mm:ss tt"), "07:05:09 AM");
  EXPECT_EQ(Time(0, 19, 5, 9, u"H:m:s t"), "19:5:9 P");
  // Dropping the seconds also drops the separator before them, so no trailing colon is left.
  EXPECT_EQ(Time(TIME_NOSECONDS, 19, 5, 9, u"HH:mm:ss"), "19:05");
  // The space after the removed marker goes as well.
  EXPECT_EQ(Time(TIME_NOTIMEMARKER, 19, 5, 9, u"tt h:mm"), "7:05");
  // Quotes enclose literal text, and a doubled quote inside them yields one apostrophe.
  EXPECT_EQ(Time(0, 9, 5, 0, u"'at' h 'o''clock'"), "at 9 o'clock");
  // Date letters are plain text in a time picture.
  EXPECT_EQ(Time(0, 9, 5, 0, u"d h"), "d 9");
  // Error 87 is ERROR_INVALID_PARAMETER: hours end at 23 and minutes at 59, even if the picture
  // shows no minutes.
  EXPECT_EQ(Time(0, 24, 0, 0, u"h"), "<error 87>");
  EXPECT_EQ(Time(0, 1, 60, 0, u"h"), "<error 87>");
}

TEST_F(LocaleTest, DatePictures) {
  alvora::SetLocaleOverride("en_US");
  EXPECT_EQ(Date(0, 2009, 6, 3, u"dddd, MMMM d, yyyy"), "Wednesday, June 3, 2009");
  EXPECT_EQ(Date(0, 2009, 6, 3, u"ddd dd MMM yy"), "Wed 03 Jun 09");
  // A single y gives the year without a leading zero, 9 for 2009, where yy gives 09.
  EXPECT_EQ(Date(0, 2009, 6, 3, u"'day' d/M/y"), "day 3/6/9");
  EXPECT_EQ(Date(DATE_LONGDATE, 2009, 6, 7), "Sunday, June 7, 2009");
  EXPECT_EQ(Date(DATE_SHORTDATE, 2009, 6, 7), "6/7/09");
  // 2009 is not a leap year, so 29 February is rejected although the picture asks only for the
  // day.
  EXPECT_EQ(Date(0, 2009, 2, 29, u"d"), "<error 87>");
  // A format flag and a picture exclude each other; 1004 is ERROR_INVALID_FLAGS.
  EXPECT_EQ(Date(DATE_LONGDATE, 2009, 6, 7, u"d"), "<error 1004>");
  alvora::SetLocaleOverride("de_DE");
  EXPECT_EQ(Date(DATE_LONGDATE, 2009, 6, 3), "Mittwoch, 3. Juni 2009");
  alvora::SetLocaleOverride("ru_RU");
  // Beside a day number a month takes its genitive; alone, the nominative.
  EXPECT_EQ(Date(0, 2009, 6, 3, u"d MMMM"), "3 июня");
  EXPECT_EQ(Date(0, 2009, 6, 3, u"MMMM"), "июнь");
}

// A count of -1 means the string ends at its terminator; otherwise only that many characters take
// part, so "PMX" with count 2 equals "pm". Without flags, case breaks the tie and lower case sorts
// first.
TEST_F(LocaleTest, CompareIgnoringCase) {
  alvora::SetLocaleOverride("en_US");
  struct Case {
    LPCWSTR a;
    int count_a;
    LPCWSTR b;
    int count_b;
    DWORD flags;
    int expected;
  };
  const Case cases[] = {
      {u"pm", -1, u"PM", -1, NORM_IGNORECASE, CSTR_EQUAL},
      {u"Pm", -1, u"PM", 2, NORM_IGNORECASE, CSTR_EQUAL},
      {u"pm", -1, u"PM", -1, 0, CSTR_LESS_THAN},
      {u"PM", -1, u"PM", -1, 0, CSTR_EQUAL},
      {u"PM ", -1, u"PM", -1, NORM_IGNORECASE, CSTR_GREATER_THAN},
      {u"PMX", 2, u"pm", -1, NORM_IGNORECASE, CSTR_EQUAL},
      {u"AM", -1, u"PM", -1, NORM_IGNORECASE, CSTR_LESS_THAN},
      {u"", -1, u"", -1, 0, CSTR_EQUAL},
      {u"é", -1, u"e", -1, NORM_IGNORENONSPACE, CSTR_EQUAL},
  };
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a, c.count_a, c.b, c.count_b),
              c.expected)
        << alvora::ToUtf8(c.a) << " vs " << alvora::ToUtf8(c.b);
  }
  SetLastError(kSentinel);
  // The CSTR_ results are all nonzero, which leaves 0 free to signal failure.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"x", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Expects LC_ALL to win over LC_TIME, and LC_TIME over LANG, by setting them from weakest to
// strongest. Encoding and modifier suffixes such as ".UTF-8@euro" must not disturb the lookup.
TEST_F(LocaleTest, LocaleComesFromTheEnvironment) {
  const char* saved[3];
  const char* names[3] = {"LC_ALL", "LC_TIME", "LANG"};
  std::string copies[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    // The text is copied because later setenv calls may invalidate the pointer from getenv.
    // Afterwards the pointer serves only to tell a variable that was set, even to an empty value,
    // from one that was absent.
    if (saved[i]) copies[i] = saved[i];
  }
  unsetenv("LC_ALL");
  unsetenv("LC_TIME");
  setenv("LANG", "ko_KR.UTF-8", 1);
  EXPECT_EQ(Info(LOCALE_S1159), "오전");
  setenv("LC_TIME", "de_DE.UTF-8@euro", 1);
  EXPECT_EQ(Info(LOCALE_ITIME), "1");
  EXPECT_EQ(Info(LOCALE_SABBREVDAYNAME1), "Mo.");
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(Info(LOCALE_IFIRSTDAYOFWEEK), "6");
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(Info(LOCALE_STIMEFORMAT), "HH:mm:ss");
  // The override of a test wins over the environment.
  alvora::SetLocaleOverride("fi_FI");
  EXPECT_EQ(Info(LOCALE_STIME), ".");
  // Puts the process environment back for later tests. The checks above use EXPECT, so a failed
  // one does not skip this loop.
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], copies[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
