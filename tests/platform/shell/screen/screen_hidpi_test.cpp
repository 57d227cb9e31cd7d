// The screen on a 2x display: every size the dialog is told is in device pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QWidget>

#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "tests/platform/shell/screen/screen_harness.h"

using namespace screen_test;

namespace {

// Before the Qt application exists: the offscreen screen at twice the logical pixels.
const bool scaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

TEST(ScreenAtTwice, SizesAreDevicePixels) {
  ASSERT_TRUE(scaled);
  RunDialog(IDD_MAIN, nullptr, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, IDR_MENUBAR_ACTIVE,
            [](HWND dialog) {
              QWidget* frame = FrameOf(dialog);
              ASSERT_NE(frame, nullptr);
              ASSERT_EQ(frame->devicePixelRatioF(), 2.0);
              int nav = frame->findChild<QWidget*>("navigationBar")->height();
              QWidget* bar = MenuBarOf(dialog);
              ASSERT_NE(bar, nullptr);

              frame->resize(400, 560);
              Settle();
              std::string client = std::to_string(800) + "x" + std::to_string(2 * (560 - nav));
              EXPECT_EQ(Events(), (std::vector<std::string>{"size " + client, "reset " + client}));

              SIPINFO sip{};
              sip.cbSize = sizeof(sip);
              ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
              EXPECT_EQ(sip.rcVisibleDesktop.top, 2 * nav);
              EXPECT_EQ(sip.rcVisibleDesktop.right, 800);
              EXPECT_EQ(sip.rcVisibleDesktop.bottom, 1120);
              RECT bar_client{};
              ASSERT_TRUE(GetClientRect(alvora::WindowOf(bar), &bar_client));
              EXPECT_EQ(bar_client.bottom, 2 * bar->height());
              EXPECT_EQ(bar_client.right, 800);
            });
}

}  // namespace
