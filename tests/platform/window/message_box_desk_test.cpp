// SPDX-License-Identifier: GPL-3.0-or-later
// A message box over its owner on a desk with a window manager: once the call has come back, the
// owner is uncovered on the screen even while its caller blocks (the welcome hint's animation
// sleeps on the window's thread right after its box).
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/gdi/brush.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/object.h"
#include "platform/gdi/rect.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "tests/support/desk.h"

namespace {

const char* const kTitle = "Owner Under A Box";
const QColor kOwnerColour(0, 200, 0);

LRESULT CALLBACK GreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH green = CreateSolidBrush(RGB(kOwnerColour.red(), kOwnerColour.green(), 0));
    FillRect(dc, &client, green);
    DeleteObject(green);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// How much of the rectangle's middle band shows the owner's colour, 0 to 1.
double OwnerShare(const QImage& screen, const QRect& rect) {
  int owner = 0, all = 0;
  for (int y = rect.top() + rect.height() / 3; y < rect.bottom() - rect.height() / 3; y += 2) {
    for (int x = rect.left() + 4; x < rect.right() - 4; x += 2) {
      ++all;
      owner += QColor(screen.pixel(x, y)) == kOwnerColour;
    }
  }
  return all ? static_cast<double>(owner) / all : 0;
}

bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(MessageBoxOnADesk, TheOwnerIsUncoveredWhenTheCallReturns) {
  char pattern[] = "/tmp/alvora-box-desk-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  {
    x_test::Desk desk(folder);
    if (!desk.Started()) GTEST_SKIP() << desk.Missing();
    desk.Enter();
    ASSERT_TRUE(alvora::EnsureGuiApplication());

    WNDCLASSW green{};
    green.lpfnWndProc = GreenProc;
    green.lpszClassName = u"OwnerUnderABox";
    ASSERT_NE(RegisterClassW(&green), 0);
    const std::u16string title(kTitle, kTitle + std::char_traits<char>::length(kTitle));
    HWND owner = CreateWindowExW(0, u"OwnerUnderABox", title.c_str(), WS_CAPTION, 0, 0, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    QRect area;
    const bool owner_shown = WaitUntil(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          QCoreApplication::processEvents();
          area = desk.WaitForWindow(kTitle, 100);
          return !area.isEmpty() && OwnerShare(desk.Grab(), area) > 0.98;
        },
        30000);
    ASSERT_TRUE(owner_shown) << "the owner never showed; " << area.width() << "x" << area.height()
                             << " at " << area.x() << "," << area.y() << ", its colour on "
                             << (area.isEmpty() ? 0 : OwnerShare(desk.Grab(), area));

    // The user answers the box once it covers the owner.
    std::atomic<bool> answered{false};
    std::thread user([&] {
      answered = WaitUntil([&] { return OwnerShare(desk.Grab(), area) < 0.9; }, 10000) &&
                 desk.Key("Return");
    });
    EXPECT_EQ(MessageBoxW(owner, u"Welcome!\n\nInitially no alarm is set.", u"VUQ:: Alvora",
                          MB_ICONINFORMATION),
              IDOK);
    user.join();
    ASSERT_TRUE(answered);
    // The caller now blocks for a while without a message loop: the screen must not keep the
    // box's picture meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return OwnerShare(desk.Grab(), area) > 0.98; }, 300))
        << "the box's picture stayed on the owner";
    DestroyWindow(owner);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
