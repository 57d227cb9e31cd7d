// SPDX-License-Identifier: GPL-3.0-or-later
// The bubble's date text under the locale's long date picture, and the snooze durations against
// the menu that offers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "alert/alert_controller.h"
#include "core/app_state.h"
#include "platform/base/resource.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/window/menu.h"
#include "res/resource.h"

namespace {

std::string Html(const char* locale) {
  alvora::SetLocaleOverride(locale);
  SYSTEMTIME wednesday = {2009, 6, 3, 3, 9, 30, 0, 0};
  alvora::SetLocalTimeOverride(&wednesday);
  WCHAR buffer[ALERT_HTML_UNITS];
  App.BubbleHtml = buffer;
  BuildBubbleHtml();
  App.BubbleHtml = nullptr;
  alvora::SetLocalTimeOverride(nullptr);
  alvora::SetLocaleOverride(nullptr);
  return alvora::ToUtf8(buffer);
}

std::string Page(const std::string& body) {
  return "<html><body><center><br><big><b>" + body + "</center></body></html>";
}

struct DateCase {
  const char* locale;
  const char* picture;  // the locale's long date picture, for the reader
  std::string html;
};

// Names the case by its locale (the test's listed name would otherwise hold its raw bytes).
void PrintTo(const DateCase& c, std::ostream* out) {
  *out << c.locale;
}

class BubbleDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(BubbleDate, TheWeekdayGetsALineOfItsOwnUnlessItStandsInsideTheDate) {
  EXPECT_EQ(Html(GetParam().locale), GetParam().html) << GetParam().picture;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BubbleDate,
    ::testing::Values(
        // Leading: the weekday and the separators after it go.
        DateCase{"en_US", "dddd, MMMM d, yyyy",
                 Page("June 3, 2009</b></big><br><br>Wednesday<br><br>")},
        DateCase{"de_DE", "dddd, d. MMMM yyyy",
                 Page("3. Juni 2009</b></big><br><br>Mittwoch<br><br>")},
        // Trailing: cut after the last letter or digit before it, a CJK letter included.
        DateCase{"hu_HU", "yyyy. MMMM d., dddd",
                 Page("2009. június 3</b></big><br><br>szerda<br><br>")},
        DateCase{"ja_JP", "yyyy年M月d日dddd", Page("2009年6月3日</b></big><br><br>水曜日<br><br>")},
        // Inside: the date carries the weekday, no line of its own.
        DateCase{"mn_MN", "yyyy оны MMMMын d, dddd гараг",
                 Page("2009 оны зургаадугаар сарын 3, лхагва гараг</b></big>")}));

TEST(SnoozeChoices, MatchTheDurationsOfTheSnoozeMenu) {
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE_SNOOZE));
  ASSERT_NE(menu, nullptr);
  HMENU snooze = GetSubMenu(menu, 1);
  ASSERT_NE(snooze, nullptr);
  ASSERT_EQ(GetMenuItemCount(snooze), 3);
  EXPECT_EQ(GetMenuItemID(snooze, 2), static_cast<UINT>(CMD_SNOOZE));
  int index = 0;
  for (int popup = 0; popup < 2; ++popup) {
    HMENU choices = GetSubMenu(snooze, popup);
    ASSERT_NE(choices, nullptr);
    for (int item = 0; item < GetMenuItemCount(choices); ++item, ++index) {
      ASSERT_LT(index, SNOOZE_CHOICE_COUNT);
      WCHAR text[64];
      GetMenuStringW(choices, item, text, 64, MF_BYPOSITION);
      EXPECT_EQ(GetMenuItemID(choices, item), static_cast<UINT>(CMD_SNOOZE_FIRST + index));
      EXPECT_EQ(std::u16string(text), std::u16string(SnoozeChoices[index].Text));
    }
  }
  EXPECT_EQ(index, SNOOZE_CHOICE_COUNT);
  DestroyMenu(menu);

  const DWORD seconds[SNOOZE_CHOICE_COUNT] = {5,   10,  15,  20,  30,   45,   60,
                                              120, 300, 600, 900, 1200, 1800, 2700};
  for (int i = 0; i < SNOOZE_CHOICE_COUNT; ++i) EXPECT_EQ(SnoozeChoices[i].Seconds, seconds[i]);
}

}  // namespace
