// SPDX-License-Identifier: GPL-3.0-or-later
// The combo box of half hours, in a real combo box of the window layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/module.h"
#include "platform/base/text.h"
#include "platform/locale/locale.h"
#include "platform/window/controls.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "ui/main/time_text.h"

namespace {

// Fills a real combo box through FillTimeList under two locales and checks each entry against
// FormatMinuteOfDay and ParseTimeText, then checks StepTimeEntry on its own with a table of
// minutes and steps. Entry i stands for minute i * 30 in both tests, so the entries run from 0 to
// 47.
constexpr int kComboId = 1052;

LRESULT CALLBACK Parent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(FillTimeList, HalfHoursThatReadBack) {
  // The window layer keeps per-user runtime files: in a folder of this test's own.
  char pattern[] = "/tmp/alvora-time-list-XXXXXX";
  // mkdtemp writes the folder's final name into pattern, which therefore has to be a writable
  // array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  for (const char* variable :
       {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    setenv(variable, root.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = Parent;
  window_class.hInstance = instance;
  window_class.lpszClassName = u"TimeListParent";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND parent = CreateWindowExW(0, u"TimeListParent", u"Times", WS_OVERLAPPED, 0, 0, 200, 200,
                                nullptr, nullptr, instance, nullptr);
  ASSERT_NE(parent, nullptr);
  // For a child window the menu argument carries the control id, by which FillTimeList is told
  // which child of parent to fill.
  HWND combo =
      CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), instance, nullptr);
  ASSERT_NE(combo, nullptr);
  // This entry must be gone after the first fill, or the count would be 49; the second locale's
  // fill must likewise replace the first's 48.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"left over"));

  for (const char* locale : {"en_US", "de_DE"}) {
    alvora::SetLocaleOverride(locale);
    FillTimeList(parent, kComboId);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 48) << locale;
    for (LONG i = 0; i < 48; ++i) {
      WCHAR item[TIME_TEXT_UNITS] = {};
      // CB_GETLBTEXT returns the text's length, or a negative CB_ERR, so this turns down both a
      // failed read and an empty entry.
      ASSERT_GT(
          SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item)),
          0);
      WCHAR expected[TIME_TEXT_UNITS];
      FormatMinuteOfDay(i * 30, expected);
      EXPECT_EQ(std::u16string(item), std::u16string(expected));
      // Starts outside the day, so that a parse that stores nothing cannot pass for entry 0,
      // minute 0.
      LONG minute = -1;
      EXPECT_TRUE(ParseTimeText(item, &minute)) << locale << " " << alvora::ToUtf8(expected);
      EXPECT_EQ(minute, i * 30);
    }
  }
  // The list still holds the de_DE texts of the loop's last pass.
  WCHAR first[TIME_TEXT_UNITS] = {};
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(alvora::ToUtf8(first), "00:00");
  alvora::SetLocaleOverride(nullptr);
  // The window goes first, and the combo box with it, since a class with a living window cannot be
  // unregistered.
  DestroyWindow(parent);
  UnregisterClassW(u"TimeListParent", instance);
  std::filesystem::remove_all(root);
}

// Where a step lands from a time: from a half hour that many entries on, from another time the
// half hour beyond it in the step's direction first; nothing beyond the day's ends.
TEST(StepTimeEntry, FromTheTimeInTheField) {
  struct Case {
    LONG minute;
    int steps, entry;
  };
  // A step past the end stops at the last entry that way: 1400 lies between entries 46 and 47, so
  // 7 steps give 47. The result is -1 when no entry lies that way (1425 by 1), for 0 steps, and
  // for minutes outside 0 to 1439.
  const Case cases[] = {
      {420, 1, 15}, {420, -1, 13}, {405, 1, 14},  {405, -1, 13},  {449, 1, 15},  {421, -1, 14},
      {420, 7, 21}, {405, 7, 20},  {420, -7, 7},  {405, -7, 7},   {0, -1, -1},   {0, 1, 1},
      {10, -1, 0},  {1410, 1, -1}, {1425, 1, -1}, {1425, -1, 47}, {1400, 7, 47}, {60, -7, 0},
      {0, -7, -1},  {1439, 1, -1}, {-1, 1, -1},   {1440, -1, -1}, {420, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepTimeEntry(c.minute, c.steps), c.entry) << c.minute << " by " << c.steps;
  }
}

}  // namespace
