// SPDX-License-Identifier: GPL-3.0-or-later
// The owner-drawn list on a screen of device-pixel ratio 2: its items are as high as the parent
// says in device pixels, drawn at device positions, and a click lands on the item under it.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cstdlib>
#include <vector>

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

constexpr int kList = 31;
constexpr int kItemHeight = 32;  // 16 at 96 DPI, at 192
// Rectangles of the full item draws, in the order they were asked for.
std::vector<RECT> drawn;
int drawn_dpi = 0;
// No item has index -1, so this value means that no selection notice has come.
int chosen = -1;

// Plays the owner of an owner-drawn list: it gives the item height, paints items and, on a
// selection notice, asks the list for its current row.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      // Asked for while the list is being created, so the parent's class needs this procedure
      // before the list exists.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kItemHeight;
      return TRUE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // Redraws for a mere change of selection or focus are left out, so the count matches the
      // rows painted in full.
      if (item->itemAction == ODA_DRAWENTIRE) drawn.push_back(item->rcItem);
      drawn_dpi = GetDeviceCaps(item->hDC, LOGPIXELSY);
      HBRUSH brush =
          CreateSolidBrush((item->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
      FillRect(item->hDC, &item->rcItem, brush);
      DeleteObject(brush);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kList && HIWORD(wParam) == LBN_SELCHANGE) {
        chosen = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0));
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

TEST(ListBoxDevicePixels, ItemsAreMeasuredDrawnAndClickedInDevicePixels) {
  window_test::IsolateUserFolders();
  // Qt reads the variable when the application object is made, so it has to be set before the next
  // line.
  setenv("QT_SCALE_FACTOR", "2", 1);
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"ListParent2x";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"ListParent2x", u"2x", WS_OVERLAPPED, 0, 0, 400, 400, nullptr,
                                nullptr, nullptr, nullptr);
  // The height is 4 * 32 = 128 device pixels, just enough for the four items without scrolling.
  HWND list = CreateWindowExW(
      0, WC_LISTBOXW, u"",
      WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 20, 20,
      200, 4 * kItemHeight, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(kList)), nullptr,
      nullptr);
  for (const char16_t* text : {u"d", u"c", u"b", u"a"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  ShowWindow(parent, SW_SHOW);
  auto* area = qobject_cast<QAbstractScrollArea*>(alvora::WidgetOf(list));
  ASSERT_NE(area, nullptr);
  // The positions below are worked out for a ratio of 2, so the test stops here at any other.
  ASSERT_EQ(area->devicePixelRatioF(), 2.0);
  // Painting waits for the event loop. The loop ends once four draws are recorded, and ten rounds
  // bound it if they never come.
  for (int i = 0; i < 10 && drawn.size() < 4; ++i) QApplication::processEvents();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn_dpi, 192);
  // Row 2 starts at 2 * 32 = 64 and spans the full 200 device pixels. In logical units these would
  // be 32 and 100.
  EXPECT_EQ(drawn[2].top, 2 * kItemHeight);
  EXPECT_EQ(drawn[2].right, 200);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), kItemHeight);

  // Logical y 40 is device y 80: the third item.
  const QPointF at(10, 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, area->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area->viewport(), &press);
  EXPECT_EQ(chosen, 2);
  // Lets the repaint caused by the new selection happen before the picture is taken.
  QApplication::processEvents();
  const QImage image = area->viewport()->grab().toImage();
  ASSERT_EQ(image.height(), 4 * kItemHeight);
  // The selected row covers y 64 to 95. Pixels 63 and 96 belong to its neighbours and stay blue,
  // while 64 and 95 are red, so an edge off by one pixel would show.
  EXPECT_EQ(image.pixelColor(5, 2 * kItemHeight - 1), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(5, 2 * kItemHeight), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 3 * kItemHeight - 1), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 3 * kItemHeight), QColor(0, 0, 255));
  DestroyWindow(parent);
}

}  // namespace
