// SPDX-License-Identifier: GPL-3.0-or-later
// On a screen of device-pixel ratio 2 the program still measures and draws in device pixels: its
// Dpi is 192, and a size it sets or reads, a paint and a click are in device pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

LPARAM clicked_at = 0;
int paint_dpi = 0;

LRESULT CALLBACK DoubleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      paint_dpi = GetDeviceCaps(dc, LOGPIXELSX);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      RECT square{0, 0, 20, 20};  // device pixels: 10 logical ones
      FillRect(dc, &square, red);
      EndPaint(window, &ps);
      DeleteObject(red);
      return 0;
    }
    case WM_LBUTTONDOWN:
      clicked_at = lParam;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

TEST(DevicePixels, SizesPaintsAndClicksAreInDevicePixels) {
  window_test::IsolateUserFolders();
  setenv("QT_SCALE_FACTOR", "2", 1);
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  WNDCLASSW wc{};
  wc.lpfnWndProc = DoubleProc;
  wc.lpszClassName = u"DoubleClass";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"DoubleClass", u"2x", WS_OVERLAPPED, 0, 0, 400, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  QWidget* widget = alvora::WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget->devicePixelRatioF(), 2.0);
  EXPECT_EQ(widget->size(), QSize(200, 100));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 200);

  HDC caps = GetDC(window);
  EXPECT_EQ(GetDeviceCaps(caps, LOGPIXELSX), 192);
  ReleaseDC(window, caps);

  QImage shot = widget->grab().toImage();  // at the device resolution
  EXPECT_EQ(paint_dpi, 192);
  ASSERT_EQ(shot.width(), 400);
  EXPECT_EQ(shot.pixelColor(15, 15), QColor(255, 0, 0));
  EXPECT_NE(shot.pixelColor(25, 25), QColor(255, 0, 0));

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 5), widget->mapToGlobal(QPointF(10, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  EXPECT_EQ(clicked_at, MAKELPARAM(20, 10));

  MoveWindow(window, 0, 0, 300, 100, TRUE);
  EXPECT_EQ(widget->size(), QSize(150, 50));

  // A bitmap the program sets into a bitmap static (a picture made for this DPI) is shown pixel
  // for device pixel: the 18-pixel logo takes 9 logical pixels, not 18.
  HWND picture = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 4, 4, 40,
                                 40, window, nullptr, nullptr, nullptr);
  HANDLE logo = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(234), IMAGE_BITMAP, 0, 0, 0);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo)), 0);
  auto* label = qobject_cast<QLabel*>(alvora::WidgetOf(picture));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pixmap().deviceIndependentSize(), QSizeF(9, 9));
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo)),
            reinterpret_cast<LRESULT>(logo));
  DestroyWindow(window);
  DeleteObject(logo);
}

}  // namespace
