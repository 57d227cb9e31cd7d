// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the grid tests and the grid benchmark: dialog 103 from the program's resources, set
// up as a full-screen dialog with its soft-key bar, whose procedure does the grid's part of the
// main dialog (layout, paint, cell drawing, colours), run modally while a test body works on it.
// The screen can be sized so that the visible area is exactly what a case needs.
#pragma once

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/object.h"
#include "platform/gdi/rect.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/platform/window/window_test_support.h"
#include "ui/main/grid_layout.h"
#include "ui/main/grid_paint.h"

namespace grid_test {

constexpr UINT kRunBody = WM_APP + 0x100;

// The body of the running test, and what the procedure saw.
inline std::function<void(HWND)>& Body() {
  static std::function<void(HWND)> body;
  return body;
}
inline int& Layouts() {
  static int count = 0;
  return count;
}
// The error of the shell's set-up in WM_INITDIALOG; 0 when it went well.
inline DWORD& SetUpError() {
  static DWORD error = 0;
  return error;
}
// When set, WM_PAINT calls this instead of PaintGrid (the benchmark times PaintGrid in it).
inline std::function<void()>& AroundPaint() {
  static std::function<void()> hook;
  return hook;
}

inline INT_PTR CALLBACK GridDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      App.MainWindow = dialog;
      CreateRowBrushes();
      SHINITDLGINFO init{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN};
      if (!SHInitDialog(&init)) SetUpError() = GetLastError();
      SHMENUBARINFO bar{};
      bar.cbSize = 36;
      bar.hwndParent = dialog;
      bar.nToolBarId = IDR_MENUBAR_ACTIVE;
      bar.hInstRes = App.Instance;
      if (!SHCreateMenuBar(&bar)) SetUpError() = GetLastError();
      RECT client{};
      GetClientRect(bar.hwndMB, &client);
      App.MenuBarHeight = client.bottom - client.top;
      HDC caps = GetDC(dialog);
      App.Dpi = GetDeviceCaps(caps, LOGPIXELSY);
      ReleaseDC(dialog, caps);
      LayoutGrid(TRUE);
      PostMessageW(dialog, kRunBody, 0, 0);
      return TRUE;
    }
    case WM_PAINT:
      if (AroundPaint()) {
        AroundPaint()();
      } else {
        PaintGrid();
      }
      return TRUE;
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET && LayoutGrid(FALSE)) ++Layouts();
      return FALSE;
    case WM_DRAWITEM:
      if (wParam >= IDC_CELL_FIRST && wParam <= IDC_CELL_LAST) {
        int k = static_cast<int>(wParam) - IDC_CELL_FIRST;
        DrawTimeCell(k / 7, k % 7, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      int first = message == WM_CTLCOLORBTN ? IDC_CELL_FIRST : IDC_CHECK_FIRST;
      auto k = static_cast<unsigned>(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - first);
      return k <= 13 ? reinterpret_cast<INT_PTR>(App.RowBrushes[k % 7]) : 0;
    }
    case kRunBody:
      if (Body()) Body()(dialog);
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      for (HBRUSH& brush : App.RowBrushes) {
        DeleteObject(brush);
        brush = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A week that starts on first_day, today's DayIndex, and the row brushes to match (made anew
// when the dialog already has them).
inline void SetWeek(DayIndex first_day, DayIndex today) {
  App.FirstDayOfWeek = first_day;
  App.Today = today;
  const char16_t* letters = u"MTWTFSS";
  for (int r = 0; r < 7; ++r) {
    App.DayInitials[r][0] = letters[(r + first_day) % 7];
    App.DayInitials[r][1] = 0;
  }
  if (App.RowBrushes[0]) {
    for (HBRUSH brush : App.RowBrushes) DeleteObject(brush);
    CreateRowBrushes();
  }
}

// The application at the scale of this test program (QT_SCALE_FACTOR 2 for 192 DPI), the
// program's state for a week that starts on first_day with every slot off.
inline void Start(int scale, DayIndex first_day, DayIndex today) {
  window_test::IsolateUserFolders();
  if (scale != 1) setenv("QT_SCALE_FACTOR", scale == 2 ? "2" : "1", 1);
  if (!alvora::EnsureGuiApplication()) std::abort();
  ClearAppState();
  SetDefaultSettings();
  App.Instance = GetModuleHandleW(nullptr);
  SetWeek(first_day, today);
}

// Runs body inside the modal loop of dialog 103 with GridDialogProc.
inline void RunInDialog(std::function<void(HWND)> body) {
  Body() = std::move(body);
  HRSRC found = FindResourceW(App.Instance, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
  auto* dialog_template =
      static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(App.Instance, found)));
  DialogBoxIndirectParamW(App.Instance, dialog_template, nullptr, GridDialogProc, 0);
  Body() = nullptr;
  // The ended dialog's frame goes now, not at some later turn of a loop: left, it would still be
  // the screen's main frame for the next test's dialog.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline RECT VisibleDesktop() {
  SIPINFO info{};
  info.cbSize = 48;
  SHSipInfo(SPI_GETSIPINFO, 0, &info, 0);
  return info.rcVisibleDesktop;
}

// Sizes the screen so that GetVisibleArea gives width x height (device pixels) and waits, at
// most 5 s, until the dialog has heard of it. False when it did not come.
inline bool SetVisibleArea(HWND dialog, int width, int height) {
  QWidget* frame = alvora::WidgetOf(dialog)->window();
  frame->setMinimumSize(0, 0);  // smaller than a desktop window may be: the input panel's case
  qreal ratio = frame->devicePixelRatioF();
  RECT desktop = VisibleDesktop();
  int navigation = desktop.top;
  frame->resize(static_cast<int>(width / ratio),
                static_cast<int>((height + App.MenuBarHeight + navigation) / ratio));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    RECT area{};
    GetVisibleArea(App.MenuBarHeight, &area);
    if (area.right == width && area.bottom == height) {
      QApplication::processEvents();  // the screen reset queued with the resize
      return true;
    }
  }
  RECT desktop_now = VisibleDesktop();
  std::fprintf(stderr, "visible desktop %d,%d,%d,%d, menu bar %d, frame %dx%d, wanted %dx%d\n",
               desktop_now.left, desktop_now.top, desktop_now.right, desktop_now.bottom,
               App.MenuBarHeight, frame->width(), frame->height(), width, height);
  return false;
}

// The dialog as it shows, one pixel per device pixel.
inline QImage Shot(HWND dialog) {
  return alvora::WidgetOf(dialog)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A control's rectangle in the dialog's client coordinates.
inline RECT ControlRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ScreenToClient(dialog, &corners[0]);
  ScreenToClient(dialog, &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

}  // namespace grid_test
