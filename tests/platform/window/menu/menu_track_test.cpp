// SPDX-License-Identifier: GPL-3.0-or-later
// TrackPopupMenuEx on the offscreen platform, driven with the keyboard as a user would.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/base/error.h"
#include "platform/window/gui_application.h"
#include "platform/window/menu.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace {

// Opens real pop-up menus and checks how a pick, a dismissal or a refusal is reported.
// TrackPopupMenuEx blocks, so PressLater must be called first: its timers fire while the menu is
// open and send the keys. OwnerProc collects the posted command numbers in commands once
// DrainQueue dispatches them. This initialiser runs before the tests, so the private home folder
// and the offscreen platform are in place before Owner starts the application.
const bool isolated = [] {
  char folder[] = "/tmp/alvora-menu-test-XXXXXX";
  if (!mkdtemp(folder)) abort();
  // Static because the exit handler captures nothing. The handler is registered after the string
  // is built, so it runs before the string is destroyed.
  static std::string home = folder;
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, home.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  return true;
}();

std::vector<UINT> commands;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    commands.push_back(LOWORD(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Created on the first call and shared by the later ones. The application has to exist before the
// window does.
HWND Owner() {
  static HWND owner = [] {
    EXPECT_TRUE(alvora::EnsureGuiApplication());
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = OwnerProc;
    window_class.lpszClassName = u"MenuTrackOwner";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, u"MenuTrackOwner", u"owner", WS_DISABLED, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  }();
  return owner;
}

// Presses the keys one by one on whichever menu is open at the time (a sub-menu takes over
// when it opens). Should the menu never show, it gives up after a few seconds and closes
// whatever popped up, so that a fault fails the test instead of hanging it.
void PressLater(const std::vector<Qt::Key>& keys, int tries_left = 100) {
  QTimer::singleShot(30, [keys, tries_left] {
    QWidget* popup = QApplication::activePopupWidget();
    if (keys.empty()) return;
    if (!popup) {
      // 100 tries 30 ms apart wait about three seconds for a menu. Each key sent starts the count
      // afresh.
      if (tries_left > 0) PressLater(keys, tries_left - 1);
      return;
    }
    QKeyEvent press(QEvent::KeyPress, keys.front(), Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    // The next key gets its own timer, so a sub-menu opened by this one can become the active
    // pop-up first. An empty list ends the chain.
    PressLater(std::vector<Qt::Key>(keys.begin() + 1, keys.end()));
  });
  QTimer::singleShot(5000, [] {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
}

void DrainQueue() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class TrackPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner();
    // Drained before the clear: dispatching leftovers from an earlier test may still add to
    // commands.
    DrainQueue();
    commands.clear();
    seconds = CreatePopupMenu();
    AppendMenuW(seconds, MF_STRING, 501, u"5 seconds");
    AppendMenuW(seconds, MF_STRING, 502, u"10 seconds");
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 700, u"Dismiss");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(seconds), u"Seconds");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 800, u"Never");
    AppendMenuW(menu, MF_STRING, 600, u"Default");
  }
  // Seconds belongs to an item of this menu and goes with it.
  void TearDown() override { DestroyMenu(menu); }
  HMENU menu = nullptr;
  HMENU seconds = nullptr;
};

TEST_F(TrackPopup, ReturnsThePickedCommandFromASubMenu) {
  // Down to Dismiss, down to Seconds, right into the sub-menu at "5 seconds", down to "10
  // seconds", then Return picks 502.
  PressLater({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, Owner(), nullptr), 502);
  DrainQueue();
  // With TPM_RETURNCMD the pick is only returned; the owner gets no WM_COMMAND.
  EXPECT_TRUE(commands.empty());
}

TEST_F(TrackPopup, PostsThePickToTheOwner) {
  // Up from the top wraps to the last item; the grayed item is passed over.
  PressLater({Qt::Key_Up, Qt::Key_Return});
  // Without TPM_RETURNCMD the result says that the menu was shown, not what was picked.
  EXPECT_EQ(TrackPopupMenuEx(menu, 0, 10, 10, Owner(), nullptr), TRUE);
  EXPECT_TRUE(commands.empty());  // posted, not sent
  DrainQueue();
  EXPECT_EQ(commands, std::vector<UINT>{600});
}

TEST_F(TrackPopup, DismissedMenuPicksNothing) {
  PressLater({Qt::Key_Escape});
  // No owner is needed when the pick comes back as the result.
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, nullptr, nullptr), 0);
  PressLater({Qt::Key_Escape});
  // Still TRUE after Escape, so only the empty commands list shows that nothing was picked.
  EXPECT_EQ(TrackPopupMenuEx(menu, 0, 10, 10, Owner(), nullptr), TRUE);
  DrainQueue();
  EXPECT_TRUE(commands.empty());
}

// No keys are scheduled, because both calls must return before any menu opens.
TEST_F(TrackPopup, RefusesWhatItCannotShowOrTell) {
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(TrackPopupMenuEx(gone, TPM_RETURNCMD, 0, 0, Owner(), nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  SetLastError(0xDEADBEEF);
  // Without TPM_RETURNCMD and without an owner there is nobody to tell about the pick, so even a
  // valid menu is refused.
  EXPECT_EQ(TrackPopupMenuEx(menu, 0, 0, 0, nullptr, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
