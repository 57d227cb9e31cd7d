// SPDX-License-Identifier: GPL-3.0-or-later
// Typed times and displayed times under a 12-hour English and a 24-hour locale.
#include "ui/main/time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "platform/base/text.h"
#include "platform/locale/locale.h"

namespace {

constexpr LONG kRejected = -1;
constexpr LONG kUntouched = 12345;

class TimeTextTest : public ::testing::Test {
 protected:
  void TearDown() override { alvora::SetLocaleOverride(nullptr); }
};

// The minute of day a typed text gives, or kRejected; a rejected text must leave the minute alone.
LONG Parse(const char* typed) {
  WCHAR buffer[TIME_TEXT_UNITS] = {};
  lstrcpynW(buffer, alvora::FromUtf8(typed).c_str(), TIME_TEXT_UNITS);
  LONG minute = kUntouched;
  if (ParseTimeText(buffer, &minute)) return minute;
  EXPECT_EQ(minute, kUntouched) << typed;
  return kRejected;
}

std::string Format(LONG minute) {
  WCHAR buffer[TIME_TEXT_UNITS];
  lstrcpyW(buffer, u"garbage");
  FormatMinuteOfDay(minute, buffer);
  return alvora::ToUtf8(buffer);
}

constexpr LONG At(int hour, int minute) {
  return hour * 60 + minute;
}

TEST_F(TimeTextTest, TypedTextsUnderBothClocks) {
  struct Case {
    const char* typed;
    LONG twelve_hour;
    LONG twenty_four_hour;
  };
  const Case cases[] = {
      {"7", At(7, 0), At(7, 0)},
      {"07", At(0, 7), At(0, 7)},
      {"0", At(0, 0), At(0, 0)},
      {"730", At(7, 30), At(7, 30)},
      {"0730", At(7, 30), At(7, 30)},
      {"2359", At(23, 59), At(23, 59)},
      {"2400", kRejected, kRejected},
      {"7:30", At(7, 30), At(7, 30)},
      {"07:30", At(7, 30), At(7, 30)},
      {"7.30", At(7, 30), At(7, 30)},
      {" 7 : 30 ", At(7, 30), At(7, 30)},
      {"7:", At(7, 0), At(7, 0)},
      {":30", kRejected, kRejected},
      {"-5", At(5, 0), At(5, 0)},
      {"7:30 PM", At(19, 30), kRejected},
      {"7:30pm", At(19, 30), kRejected},
      {"7:30 PM ", kRejected, kRejected},
      {"12 AM", At(0, 0), kRejected},
      {"12:30 AM", At(0, 30), kRejected},
      {"12 PM", At(12, 0), kRejected},
      {"0730 PM", At(19, 30), kRejected},
      {"13 PM", At(13, 0), kRejected},
      {"0 PM", At(12, 0), kRejected},
      {"13 AM", At(13, 0), kRejected},
      {"24:00", kRejected, kRejected},
      {"7:75", kRejected, kRejected},
      {"7:30:15", kRejected, kRejected},
      {"7h30", kRejected, kRejected},
      {"", kRejected, kRejected},
      {"x", kRejected, kRejected},
      {"7:30 AMPM", kRejected, kRejected},
      // Digit runs beyond 32 bits must not wrap into a plausible time (2^32 + 420 and 2^32 + 7).
      {"4294967716", kRejected, kRejected},
      {"7:4294967303", kRejected, kRejected},
      {"0000000000000007", At(0, 7), At(0, 7)},
  };
  for (const char* locale : {"en_US", "de_DE"}) {
    alvora::SetLocaleOverride(locale);
    const bool twelve = std::string(locale) == "en_US";
    for (const Case& c : cases)
      EXPECT_EQ(Parse(c.typed), twelve ? c.twelve_hour : c.twenty_four_hour)
          << locale << " \"" << c.typed << "\"";
  }
}

TEST_F(TimeTextTest, LocaleSeparatorAndDesignatorPlace) {
  // Where the separator is "." it is found as the separator; ":" no longer splits.
  alvora::SetLocaleOverride("fi_FI");
  EXPECT_EQ(Parse("7.30"), At(7, 30));
  EXPECT_EQ(Parse("7:30"), kRejected);
  // A multi-character separator is skipped whole.
  alvora::SetLocaleOverride("fr_CA");
  EXPECT_EQ(Parse("7 h 30"), At(7, 30));
  // Korean puts the designator first: a text written either way is read; both at once are not.
  alvora::SetLocaleOverride("ko_KR");
  EXPECT_EQ(Parse("오후 7:30"), At(19, 30));
  EXPECT_EQ(Parse("오전 12:00"), At(0, 0));
  EXPECT_EQ(Parse("7:30 오후"), At(19, 30));
  EXPECT_EQ(Parse("오전 7:30 오후"), kRejected);
  // Where the designator is looked for at the end only (a 24-hour clock) a leading one stays and
  // fails the digit test.
  alvora::SetLocaleOverride("de_DE");
  EXPECT_EQ(Parse("PM 7:30"), kRejected);
  // Lower-case designators of the locale match typed upper case.
  alvora::SetLocaleOverride("en_AU");
  EXPECT_EQ(Parse("7:30 PM"), At(19, 30));
}

TEST_F(TimeTextTest, DisplayedTimes) {
  alvora::SetLocaleOverride("en_US");
  EXPECT_EQ(Format(At(7, 30)), "7:30 AM");
  EXPECT_EQ(Format(At(0, 0)), "12:00 AM");
  EXPECT_EQ(Format(At(23, 59)), "11:59 PM");
  alvora::SetLocaleOverride("de_DE");
  EXPECT_EQ(Format(At(7, 30)), "07:30");
  alvora::SetLocaleOverride("C");
  EXPECT_EQ(Format(At(7, 30)), "07:30");
  // A minute outside the day (only an edited registry holds one) shows as nothing.
  EXPECT_EQ(Format(1440), "");
  EXPECT_EQ(Format(-5), "");

  Settings.Weekly[2] = AlarmSlot{0, At(6, 45)};
  Settings.ThisWeek[2] = AlarmSlot{1, At(21, 5)};
  WCHAR text[TIME_TEXT_UNITS];
  FormatSlotTime(0, 2, text);
  EXPECT_EQ(alvora::ToUtf8(text), "06:45");
  FormatSlotTime(1, 2, text);
  EXPECT_EQ(alvora::ToUtf8(text), "21:05");
}

TEST_F(TimeTextTest, EveryHalfHourReadsBackUnderEachLocale) {
  for (const char* locale :
       {"en_US", "de_DE", "C", "ko_KR", "zh_CN", "fi_FI", "fr_CA", "en_AU", "ja_JP"}) {
    alvora::SetLocaleOverride(locale);
    for (LONG minute = 0; minute < 1440; minute += 30) {
      WCHAR text[TIME_TEXT_UNITS];
      FormatMinuteOfDay(minute, text);
      const std::string shown = alvora::ToUtf8(text);
      LONG back = kUntouched;
      EXPECT_TRUE(ParseTimeText(text, &back)) << locale << " " << shown;
      EXPECT_EQ(back, minute) << locale << " " << shown;
    }
  }
}

TEST_F(TimeTextTest, Helpers) {
  WCHAR text[] = u"  -7:30!! ";
  WCHAR* p = text;
  TrimToAlphanumeric(&p);
  EXPECT_EQ(alvora::ToUtf8(p), "7:30");
  WCHAR symbols[] = u"--";
  p = symbols;
  TrimToAlphanumeric(&p);
  EXPECT_EQ(alvora::ToUtf8(p), "");
  WCHAR letters[] = u"(ab)";
  p = letters;
  TrimToAlphanumeric(&p);
  EXPECT_EQ(alvora::ToUtf8(p), "ab");

  EXPECT_TRUE(IsAllDigits(u""));
  EXPECT_TRUE(IsAllDigits(u"0123456789"));
  EXPECT_FALSE(IsAllDigits(u"12a"));
  EXPECT_FALSE(IsAllDigits(u"\u0663"));  // an Arabic-Indic digit is not a digit here

  alvora::SetLocaleOverride("en_US");
  WCHAR timed[] = u"7:30 pm";
  EXPECT_EQ(FindDesignatorAtEnd(timed, u"PM", NORM_IGNORECASE), timed + 5);
  EXPECT_EQ(FindDesignatorAtEnd(timed, u"PM", 0), nullptr);
  EXPECT_EQ(FindDesignatorAtEnd(timed, u"AM", NORM_IGNORECASE), nullptr);
  WCHAR shorter[] = u"P";
  EXPECT_EQ(FindDesignatorAtEnd(shorter, u"PM", NORM_IGNORECASE), nullptr);
  EXPECT_EQ(FindDesignatorAtEnd(nullptr, u"PM", NORM_IGNORECASE), nullptr);
  EXPECT_EQ(FindDesignatorAtEnd(timed, nullptr, NORM_IGNORECASE), nullptr);
}

}  // namespace
