// SPDX-License-Identifier: GPL-3.0-or-later
// The bubble on a real X server (Xvfb): it is on the screen where the server draws it, takes the
// keyboard when it pops up, and hides on an Escape typed by xdotool.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/window/menu.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

TEST(BubbleOnX11, ShownOnTopTakesTheKeyboardAndHidesOnEscape) {
  auto server = StartPrivateDisplay();
  ASSERT_TRUE(server) << "Xvfb did not start";
  Sink();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  SHNOTIFICATIONDATA record =
      MakeRecord(30, 0xF8, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  QWidget* bubble = VisibleWindow("notificationBubble");
  ASSERT_NE(bubble, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return bubble->windowHandle()->isExposed() &&
           QGuiApplication::focusWindow() == bubble->windowHandle();
  }));

  // What the server shows at the bubble's header is the header's colour.
  Settle();
  QPoint header = bubble->mapToGlobal(QPoint(bubble->width() / 2, 4));
  QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  if (const char* folder = getenv("ALVORA_SCREENSHOT_DIR")) {
    screen.save(QString::fromLocal8Bit(folder) + "/bubble-x11.png");
  }
  EXPECT_EQ(QColor(screen.pixel(header)).name(), "#2b4f7e");

  ChildProcess typist({"xdotool", "key", "Escape"});
  EXPECT_EQ(typist.WaitPumping(5000), 0);
  EXPECT_TRUE(PumpUntil([] { return Events().size() >= 2; }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 30", "dismiss 30"}));
  EXPECT_FALSE(bubble->isVisible());
  ASSERT_EQ(SHNotificationRemove(&kTestClass, 30), ERROR_SUCCESS);
  Settle();
}

}  // namespace
