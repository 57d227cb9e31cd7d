// SPDX-License-Identifier: GPL-3.0-or-later
// Menus, soft-key menu bars and strings as the program's menu and shell code will read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource_formats.h"
#include "res/resource.h"
#include "tests/res/resource_lookup.h"

namespace {

// "text=command" per item, "-" for a separator, "text{...}" for a pop-up, joined by commas; an
// end mark anywhere but on the last item of a level shows as "!".
std::u16string Render(const std::vector<alvora::MenuTemplateItem>& items) {
  // Works depth first: the items of a pop-up are rendered by a recursive call between its braces,
  // so the string nests as the menu does.
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    const alvora::MenuTemplateItem& item = items[i];
    if (i) out += u",";
    // The mark goes before the item that carries it, as in "A=1,!B=2,C=3". A last item that lacks
    // its end mark is not shown.
    if ((item.flags & alvora::kMenuEnd) != 0 && i + 1 != items.size()) out += u"!";
    // Pop-ups and separators are sorted out first because only a plain item has a command to
    // print.
    if (item.flags & alvora::kMenuPopup) {
      out += item.text + u"{" + Render(item.items) + u"}";
    } else if (item.flags & alvora::kMenuSeparator) {
      out += u"-";
    } else {
      std::string id = std::to_string(item.id);
      // The digits are ASCII, so widening each char gives valid UTF-16.
      out += item.text + u"=" + std::u16string(id.begin(), id.end());
    }
  }
  return out;
}

std::u16string MenuText(WORD number) {
  ResourceBytes bytes = FindBytes(MAKEINTRESOURCEW(number), RT_MENU);
  std::vector<alvora::MenuTemplateItem> items;
  // An ASSERT_ cannot be used in a function that returns a value, so after a failed parse this
  // still renders whatever was filled in.
  EXPECT_TRUE(alvora::ParseMenuTemplate(bytes.data, bytes.size, &items)) << number;
  return Render(items);
}

TEST(Menus, MainMenuHoldsAlarmAndHelp) {
  EXPECT_EQ(MenuText(102),
            u"Menu{Alarm{Sound...=32780,Options...=32781,-,Set All...=32782},"
            u"Help{Help=32813,About=32779}}");
}

TEST(Menus, SoundMenuOffersDefaultAndBrowse) {
  EXPECT_EQ(MenuText(138), u"More{Default=32783,Browse...=32784}");
}

TEST(Menus, BubbleMenusHaveDismissLeftAndSnoozeRight) {
  EXPECT_EQ(MenuText(140), u"Dismiss=32795,Snooze=32796");
  // Default carries 32796, the command of the plain Snooze in menu 140, so both choices send the
  // same command.
  EXPECT_EQ(MenuText(141),
            u"Dismiss=32795,Snooze{"
            u"Seconds{5 seconds=32797,10 seconds=32798,15 seconds=32799,20 seconds=32800,"
            u"30 seconds=32801,45 seconds=32802},"
            u"Minutes{1 minute=32803,2 minutes=32804,5 minutes=32805,10 minutes=32806,"
            u"15 minutes=32807,20 minutes=32808,30 minutes=32809,45 minutes=32810},"
            u"Default=32796}");
}

TEST(MenuBars, AreTheShellsWordsExactly) {
  struct Case {
    WORD number;
    std::vector<WORD> words;
  } cases[] = {
      {102, {102, 2, 0xFFFE, 32786, 4, 0x10, 103, 0, 0xFFFF, 0xFFFE, 32787, 4, 0x18, 104, 0, 0}},
      {106, {102, 2, 0xFFFE, 32785, 4, 0x10, 102, 0, 0xFFFF, 0xFFFE, 32787, 4, 0x18, 104, 0, 0}},
      {138, {138, 1, 0xFFFE, 32788, 4, 0x18, 105, 0, 0}},
  };
  for (const Case& c : cases) {
    ResourceBytes bytes = FindBytes(MAKEINTRESOURCEW(c.number), RT_RCDATA);
    // Must hold before the loop, which reads two bytes at a time. The nine words of 138, for
    // example, need 18 bytes.
    ASSERT_EQ(bytes.size, c.words.size() * 2) << c.number;
    std::vector<WORD> words;
    for (DWORD i = 0; i < bytes.size; i += 2) words.push_back(WordAt(bytes.data + i));
    EXPECT_EQ(words, c.words) << c.number;
  }
}

TEST(Strings, SoftKeyTexts) {
  struct Case {
    UINT id;
    const char16_t* text;
  } cases[] = {{102, u"Activate"}, {103, u"Deactivate"}, {104, u"Menu"}, {105, u"More"}};
  for (const Case& c : cases) {
    WCHAR buffer[64] = {};
    // The result counts characters without the terminator, so "Activate" gives 8.
    EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), c.id, buffer, 64),
              static_cast<int>(std::u16string(c.text).size()));
    EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
  }
  WCHAR buffer[8];
  SetLastError(0xDEADBEEF);
  // 106 is the number just after the last soft-key text; a missing string gives 0 and sets the
  // error code.
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 106, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, EveryNamedOneIsThereWithItsType) {
  // Numbers are unique only within a type: 102 is both a menu and an RT_RCDATA entry, so each case
  // needs the pair.
  struct Case {
    LPCWSTR type;
    WORD number;
  } cases[] = {
      {RT_DIALOG, 103}, {RT_DIALOG, 105},     {RT_DIALOG, 135},     {RT_DIALOG, 136},
      {RT_DIALOG, 137}, {RT_MENU, 102},       {RT_MENU, 138},       {RT_MENU, 140},
      {RT_MENU, 141},   {RT_RCDATA, 102},     {RT_RCDATA, 106},     {RT_RCDATA, 138},
      {RT_BITMAP, 130}, {RT_BITMAP, 131},     {RT_BITMAP, 132},     {RT_BITMAP, 133},
      {RT_BITMAP, 134}, {RT_GROUP_ICON, 101}, {RT_GROUP_ICON, 143},
  };
  for (const Case& c : cases) {
    // A predefined type is a small integer held in a pointer, so the message prints it as a
    // number; reading it as a string would follow an invalid address.
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(c.number), c.type), nullptr)
        << "type " << reinterpret_cast<uintptr_t>(c.type) << " number " << c.number;
  }
  // These two have strings for both name and type, and only their presence is checked, not their
  // content.
  EXPECT_NE(FindResourceW(nullptr, u"DEFAULT", u"WAVE"), nullptr);
  EXPECT_NE(FindResourceW(nullptr, u"HI_RES_AWARE", u"CEUX"), nullptr);
}

}  // namespace
