// SPDX-License-Identifier: GPL-3.0-or-later
// The context BeginPaint gives over a real window: it starts on the window's own background
// colour, so that a black-and-white picture drawn in "the background colour" disappears into
// the window, and a device-less context keeps the platform's white.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/object.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

constexpr COLORREF kSentinel = 0x00ABCDEF;
COLORREF painted_background = kSentinel;
COLORREF painted_text = kSentinel;
int painted_dpi = -1;
int live_in_paint = -1;

LRESULT CALLBACK PaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  painted_background = GetBkColor(dc);
  painted_text = GetTextColor(dc);
  painted_dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // The wedge in the kept background colour: it must not show against the window.
  HBITMAP wedge = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(133));
  TransparentImage(dc, 0, 0, 32, 8, wedge, 0, 0, 32, 8, RGB(255, 255, 255));
  // A picture in the text colour next to it shows: the window was painted at all.
  SetBkColor(dc, painted_text);
  TransparentImage(dc, 40, 0, 32, 8, wedge, 0, 0, 32, 8, RGB(255, 255, 255));
  DeleteObject(wedge);
  live_in_paint = alvora::LiveGdiObjectCount();
  EndPaint(window, &ps);
  return 0;
}

TEST(WindowContexts, StartOnTheWindowsOwnBackground) {
  window_test::IsolateUserFolders();
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = u"ContextClass";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"ContextClass", u"Context", WS_OVERLAPPED, 0, 0, 100, 40,
                                nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  QWidget* widget = alvora::WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  QPalette palette = widget->palette();
  palette.setColor(widget->backgroundRole(), QColor(0x12, 0x34, 0x56));  // no default colour
  widget->setPalette(palette);

  int before = alvora::LiveGdiObjectCount();
  QImage shot = widget->grab().toImage();
  EXPECT_EQ(painted_background, RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(painted_text, 0u);
  EXPECT_EQ(painted_dpi, 96);
  EXPECT_EQ(live_in_paint, before + 1);  // the paint's own context, gone with EndPaint
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before);
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
  for (int x = 0; x < 32; ++x) {
    ASSERT_EQ(shot.pixelColor(x, 7), QColor(0x12, 0x34, 0x56)) << x;
  }
  EXPECT_EQ(shot.pixelColor(40, 7), QColor(0, 0, 0));
  DestroyWindow(window);

  HDC nowhere = GetDC(nullptr);
  EXPECT_EQ(GetBkColor(nowhere), 0xFFFFFFu);
  ReleaseDC(nullptr, nowhere);
}

}  // namespace
