// SPDX-License-Identifier: GPL-3.0-or-later
// The screen on a 2x display: every size the dialog is told is in device pixels.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <string>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/platform/shell/screen/screen_harness.h"

using namespace screen_test;

namespace {

// Before the Qt application exists: the offscreen screen at twice the logical pixels, 1280 x 1024
// device pixels as a desktop's.
const bool scaled = [] {
  // mkstemp fills in the X's and creates the file, which has to stay on disk because Qt reads it
  // later, when the application starts.
  char path[] = "/tmp/alvora-screen-XXXXXX";
  const int fd = mkstemp(path);
  // A failure here only leaves `scaled` false; the tests assert it first and so do not run at the
  // wrong scale.
  if (fd < 0) return false;
  const std::string config =
      R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  const bool written =
      write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  close(fd);
  // Overwriting makes the order of the static initialisers irrelevant: this replaces the harness's
  // plain "offscreen" if that came first, and the harness keeps this value if it comes second. The
  // file says dpr 1 because the doubling comes from QT_SCALE_FACTOR.
  return written &&
         setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + path).c_str(), 1) == 0 &&
         setenv("QT_SCALE_FACTOR", "2", 1) == 0;
}();

TEST(ScreenAtTwice, SizesAreDevicePixels) {
  ASSERT_TRUE(scaled);
  RunDialog(IDD_MAIN, nullptr, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, IDR_MENUBAR_ACTIVE,
            [](HWND dialog) {
              QWidget* frame = FrameOf(dialog);
              ASSERT_NE(frame, nullptr);
              // The expected numbers below are written for a ratio of exactly 2, so another ratio
              // stops the test here.
              ASSERT_EQ(frame->devicePixelRatioF(), 2.0);
              int nav = frame->findChild<QWidget*>("navigationBar")->height();
              QWidget* bar = MenuBarOf(dialog);
              ASSERT_NE(bar, nullptr);

              // Qt takes logical pixels: 400 x 560 is 800 x 1120 on the device. With a navigation
              // bar 40 high the dialog would get 800 x 1040, told once as a size and once as a
              // reset.
              frame->resize(400, 560);
              Settle();
              std::string client = std::to_string(800) + "x" + std::to_string(2 * (560 - nav));
              EXPECT_EQ(Events(), (std::vector<std::string>{"size " + client, "reset " + client}));

              SIPINFO sip{};
              sip.cbSize = sizeof(sip);
              ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
              EXPECT_EQ(sip.rcVisibleDesktop.top, 2 * nav);
              EXPECT_EQ(sip.rcVisibleDesktop.right, 800);
              // The visible desktop runs to the window's bottom edge, 2 * 560; the soft key bar is
              // not taken off.
              EXPECT_EQ(sip.rcVisibleDesktop.bottom, 1120);
              RECT bar_client{};
              ASSERT_TRUE(GetClientRect(alvora::WindowOf(bar), &bar_client));
              EXPECT_EQ(bar_client.bottom, 2 * bar->height());
              EXPECT_EQ(bar_client.right, 800);
            });
}

// A size the user left at 1x, as tall as that screen, still fits at 2x with the window manager's
// frame around it: the window is made smaller, never taller than the screen.
TEST(ScreenAtTwice, ARememberedSizeFitsTheScreenWithItsFrame) {
  ASSERT_TRUE(scaled);
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  // Logical pixels, so half of what the same screen offers at 1x.
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Platform\\Shell\\Screen\\VUQ:: Alvora", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The height is the whole screen in 1x pixels: with 512 logical pixels of room it stores 1024.
  // It must be in the registry before the dialog opens.
  for (auto [name, value] : {std::pair{u"Width", 360}, std::pair{u"Height", 2 * room.height()}}) {
    const DWORD number = static_cast<DWORD>(value);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  RegCloseKey(key);
  RunDialog(IDD_MAIN, nullptr, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, IDR_MENUBAR_ACTIVE,
            [&](HWND dialog) {
              QWidget* frame = FrameOf(dialog);
              ASSERT_NE(frame, nullptr);
              EXPECT_EQ(frame->width(), 360);
              // 32 pixels are kept for the title bar, so 512 of room allows a window of at most
              // 480. On a screen with less than 352 of room, a height of 320 is still accepted.
              EXPECT_LE(frame->height() + 32, std::max(room.height(), 320 + 32))
                  << "room for a title bar above the window";
            });
}

}  // namespace
