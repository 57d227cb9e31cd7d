// SPDX-License-Identifier: GPL-3.0-or-later
// Menus built in code and loaded from the program's MENU resources.
#include <string>

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/window/menu.h"
#include "res/resource.h"

namespace {

// Exercises the menu calls by building or loading a menu, changing it, and comparing the resulting
// tree with one expected string. Dump walks a menu by position and recurses into its pop-ups,
// reading the labels through ItemText. SnoozeMenu gives the item and ownership tests a fresh
// three-level tree and takes it down through the bar alone. Checks of the last error first set it
// to kSentinel, so a code left by an earlier call cannot pass for the expected one.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Cuts each UTF-16 unit to one char, so it only suits ASCII labels such as the ones used here.
std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// The string is built from the returned length, so a failed lookup (0) gives an empty text. A
// label longer than 63 units would come back cut.
std::string ItemText(HMENU menu, UINT item, UINT flags) {
  WCHAR buffer[64];
  int units = GetMenuStringW(menu, item, buffer, 64, flags);
  return Narrow(std::u16string(buffer, static_cast<size_t>(units)));
}

// The whole tree in one line: "text=id" for commands, "-" for separators, "text{...}" for
// pop-ups, items separated by ";"; a disabled item is marked with "~", a checked one with "*".
std::string Dump(HMENU menu) {
  std::string out;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (i) out += ";";
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // A pop-up's item count fills the high byte, where MF_SEPARATOR would be.
    if (state & MF_POPUP) state &= 0xFF;
    // The Minutes pop-up has eight items, so its raw state carries 8 << 8 = 0x0800, which is the
    // MF_SEPARATOR bit itself. Without the mask above it would be dumped as "-" and its items
    // lost.
    if (state & MF_SEPARATOR) {
      out += "-";
      continue;
    }
    // Either bit gives the same mark, so a dump cannot tell grayed from disabled.
    if (state & (MF_GRAYED | MF_DISABLED)) out += "~";
    if (state & MF_CHECKED) out += "*";
    out += ItemText(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // A non-null sub-menu is what makes an item a pop-up here. Such an item has no command number,
    // which is checked on the way.
    if (HMENU sub = GetSubMenu(menu, i)) {
      EXPECT_EQ(GetMenuItemID(menu, i), 0xFFFFFFFFu);
      out += "{" + Dump(sub) + "}";
    } else {
      out += "=" + std::to_string(GetMenuItemID(menu, i));
    }
  }
  return out;
}

TEST(LoadMenu, ProgramMenusKeepTheirItems) {
  struct Case {
    int id;
    const char* tree;
  } cases[] = {
      {IDM_BUBBLE, "Dismiss=32795;Snooze=32796"},
      {IDM_BUBBLE_SNOOZE,
       "Dismiss=32795;Snooze{Seconds{5 seconds=32797;10 seconds=32798;15 seconds=32799;"
       "20 seconds=32800;30 seconds=32801;45 seconds=32802};Minutes{1 minute=32803;"
       "2 minutes=32804;5 minutes=32805;10 minutes=32806;15 minutes=32807;20 minutes=32808;"
       "30 minutes=32809;45 minutes=32810};Default=32796}"},
      {IDM_MAIN,
       "Menu{Alarm{Sound...=32780;Options...=32781;-;Set All...=32782};Help{Help=32813;"
       "About=32779}}"},
  };
  for (const Case& c : cases) {
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(c.id));
    // A null menu ends the test, since the dump and the destroy below need a real one.
    ASSERT_NE(menu, nullptr) << c.id;
    EXPECT_EQ(Dump(menu), c.tree) << c.id;
    EXPECT_TRUE(DestroyMenu(menu));
  }
}

// A garbled menu: a pop-up whose text runs past the end of the data.
const BYTE kTruncatedMenu[] = {0, 0, 0, 0, 0x90, 0, 'A', 0};
const alvora::ResourceEntry kFixtureEntries[] = {
    {4, nullptr, 4001, nullptr, kTruncatedMenu, sizeof(kTruncatedMenu)},
};
const alvora::ResourceTable kFixtureTable = {kFixtureEntries, 1};

// Tells two failures apart by their codes: 4999 is not in the fixture table, while 4001 is there
// with data that cannot be parsed. The table is registered by address and has static storage, so
// the pointer outlives the test.
TEST(LoadMenu, MissingOrGarbledResourceFails) {
  alvora::RegisterResourceTable(&kFixtureTable);
  SetLastError(kSentinel);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(kSentinel);
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(4001)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// Dismiss; Snooze{Seconds{5 s, 10 s}; Default}: commands inside pop-ups are found by number.
struct SnoozeMenu {
  // Three unconnected menus until the constructor links them; from then on bar owns snooze, and
  // snooze owns seconds.
  HMENU bar = CreateMenu();
  HMENU snooze = CreatePopupMenu();
  HMENU seconds = CreatePopupMenu();
  SnoozeMenu() {
    EXPECT_TRUE(AppendMenuW(seconds, MF_STRING, 501, u"5 seconds"));
    EXPECT_TRUE(AppendMenuW(seconds, MF_STRING, 502, u"10 seconds"));
    EXPECT_TRUE(AppendMenuW(snooze, MF_POPUP, reinterpret_cast<UINT_PTR>(seconds), u"Seconds"));
    EXPECT_TRUE(AppendMenuW(snooze, MF_STRING, 600, u"Default"));
    EXPECT_TRUE(AppendMenuW(bar, MF_STRING, 700, u"Dismiss"));
    EXPECT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(snooze), u"Snooze"));
  }
  // Linked pop-ups go with the bar. A test that detaches one must attach it again or destroy it
  // itself.
  ~SnoozeMenu() { DestroyMenu(bar); }
};

TEST(MenuItems, StatesByCommandReachIntoPopups) {
  SnoozeMenu m;
  EXPECT_EQ(ItemText(m.bar, 502, MF_BYCOMMAND), "10 seconds");
  // The answer is the state before the change, so the second call of each pair reports what the
  // first one set: enabled then grayed for 502, unchecked then checked for 600.
  EXPECT_EQ(EnableMenuItem(m.bar, 502, MF_BYCOMMAND | MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(m.bar, 502, MF_BYCOMMAND | MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(m.bar, 600, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(m.bar, 600, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(m.bar, 0, MF_BYPOSITION | MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
  EXPECT_EQ(Dump(m.bar), "~Dismiss=700;Snooze{Seconds{5 seconds=501;10 seconds=502};*Default=600}");
  // The pop-up item's state holds its item count in the high byte.
  EXPECT_EQ(GetMenuState(m.bar, 1, MF_BYPOSITION), (2u << 8) | MF_POPUP);

  // Misses of both kinds: 999 is no command in the tree, and the bar's two items leave 0 and 1 as
  // its only valid positions.
  EXPECT_EQ(EnableMenuItem(m.bar, 999, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
  EXPECT_EQ(CheckMenuItem(m.bar, 9, MF_BYPOSITION | MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuState(m.bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(m.bar, 2), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(m.bar, -1), 0xFFFFFFFFu);
  EXPECT_EQ(GetSubMenu(m.bar, 0), nullptr);
  EXPECT_EQ(GetSubMenu(m.bar, 1), m.snooze);
}

TEST(MenuItems, TextIsTruncatedAndTerminated) {
  SnoozeMenu m;
  WCHAR buffer[8];
  for (WCHAR& unit : buffer) unit = u'#';
  // Without a buffer the call only measures: "10 seconds" is 10 units, terminator not counted.
  EXPECT_EQ(GetMenuStringW(m.bar, 502, nullptr, 0, MF_BYCOMMAND), 10);
  // The size includes the terminator, so 4 leaves room for "1", "0" and the space. The "#" at
  // index 4 shows that nothing was written past the limit.
  EXPECT_EQ(GetMenuStringW(m.bar, 502, buffer, 4, MF_BYCOMMAND), 3);
  EXPECT_EQ(std::u16string(buffer), u"10 ");
  EXPECT_EQ(buffer[4], u'#');
  SetLastError(kSentinel);
  EXPECT_EQ(GetMenuStringW(m.bar, 999, buffer, 8, MF_BYCOMMAND), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(MenuItems, InsertByPositionAndByCommand) {
  SnoozeMenu m;
  EXPECT_TRUE(InsertMenuW(m.bar, 0, MF_BYPOSITION | MF_STRING, 800, u"First"));
  // In front of a command inside a pop-up: the item lands in that pop-up.
  EXPECT_TRUE(InsertMenuW(m.bar, 502, MF_BYCOMMAND | MF_STRING, 503, u"7 seconds"));
  // Position 0xFFFFFFFF means the end of the menu.
  EXPECT_TRUE(InsertMenuW(m.bar, 0xFFFFFFFFu, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(Dump(m.bar),
            "First=800;Dismiss=700;Snooze{Seconds{5 seconds=501;7 seconds=503;10 seconds=502};"
            "Default=600};-");
  SetLastError(kSentinel);
  EXPECT_FALSE(InsertMenuW(m.bar, 999, MF_BYCOMMAND | MF_STRING, 1, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(kSentinel);
  EXPECT_FALSE(AppendMenuW(m.bar, 0x0100 /* owner-drawn */, 2, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  // The refused calls added nothing: First, Dismiss, Snooze and the separator remain.
  EXPECT_EQ(GetMenuItemCount(m.bar), 4);
}

TEST(MenuOwnership, PopupsGoWithTheirOwner) {
  // Kept outside the inner scope so the handle can still be asked about after SnoozeMenu has
  // destroyed the bar.
  HMENU seconds;
  {
    SnoozeMenu m;
    seconds = m.seconds;
    // A pop-up that belongs to an item cannot be destroyed alone, nor given a second owner, nor
    // be put inside itself.
    SetLastError(kSentinel);
    EXPECT_FALSE(DestroyMenu(m.snooze));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(AppendMenuW(m.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m.seconds), u"Again"));
    HMENU lone = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuW(lone, MF_POPUP, reinterpret_cast<UINT_PTR>(lone), u"Self"));
    EXPECT_TRUE(AppendMenuW(lone, MF_STRING, 1, u"One"));
    // Would close a ring: bar, snooze, seconds and back to bar.
    EXPECT_FALSE(AppendMenuW(m.seconds, MF_POPUP, reinterpret_cast<UINT_PTR>(m.bar), u"Loop"));
    // No item ever took this pop-up, so it has to be destroyed by hand.
    EXPECT_TRUE(DestroyMenu(lone));
    EXPECT_EQ(GetMenuItemCount(m.bar), 2);
  }
  SetLastError(kSentinel);
  EXPECT_EQ(GetMenuItemCount(seconds), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

TEST(MenuOwnership, RemoveFreesThePopupDeleteDestroysIt) {
  SnoozeMenu m;
  // Removing only detaches: the pop-up keeps its two items and has no owner, so the next append
  // may take it.
  EXPECT_TRUE(RemoveMenu(m.snooze, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(m.seconds), 2);
  EXPECT_TRUE(AppendMenuW(m.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m.seconds), u"Moved"));
  EXPECT_EQ(Dump(m.bar), "Dismiss=700;Snooze{Default=600};Moved{5 seconds=501;10 seconds=502}");
  // Position 2 is "Moved". Unlike RemoveMenu, deleting the item destroys its pop-up, so the handle
  // answers -1 afterwards.
  EXPECT_TRUE(DeleteMenu(m.bar, 2, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(m.seconds), -1);
  // The command is found inside Snooze, which stays in the bar as an empty pop-up.
  EXPECT_TRUE(DeleteMenu(m.bar, 600, MF_BYCOMMAND));
  EXPECT_EQ(Dump(m.bar), "Dismiss=700;Snooze{}");
  EXPECT_FALSE(DeleteMenu(m.bar, 600, MF_BYCOMMAND));
}

TEST(MenuOwnership, DestroyedHandlesAreRefused) {
  HMENU menu = CreateMenu();
  ASSERT_TRUE(DestroyMenu(menu));
  // The calls run in order while the array is being filled; the loop below only reports them by
  // name.
  struct Call {
    const char* name;
    bool failed;
  } calls[] = {
      {"DestroyMenu", !DestroyMenu(menu)},
      {"AppendMenuW", !AppendMenuW(menu, MF_STRING, 1, u"x")},
      {"GetMenuItemCount", GetMenuItemCount(menu) == -1},
      {"EnableMenuItem", EnableMenuItem(menu, 0, MF_BYPOSITION) == 0xFFFFFFFFu},
  };
  for (const Call& call : calls) EXPECT_TRUE(call.failed) << call.name;
  SetLastError(kSentinel);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  // A new menu never takes the old handle.
  HMENU fresh = CreateMenu();
  EXPECT_NE(fresh, menu);
  DestroyMenu(fresh);
}

}  // namespace
