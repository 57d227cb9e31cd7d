// SPDX-License-Identifier: GPL-3.0-or-later
// Window rectangles, moving and sizing, repainting, focus and activation.
#include <QApplication>
#include <QWidget>
#include <cmath>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/gui_application.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

thread_local HWND focus_window = nullptr;
thread_local HWND active_window = nullptr;

QWidget* LocalWidget(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  return (w && w->thread_id == GetCurrentThreadId()) ? w->widget : nullptr;
}

// The window's client origin in screen coordinates, from the rectangles when it has no widget.
bool ClientOrigin(HWND window, POINT* origin) {
  if (QWidget* widget = LocalWidget(window)) {
    QPoint p = widget->mapToGlobal(QPoint(0, 0));
    qreal ratio = PixelRatio(widget);
    *origin = POINT{ToDevice(p.x(), ratio), ToDevice(p.y(), ratio)};
    return true;
  }
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  if (!w) return false;
  POINT p{0, 0};
  for (; w; w = w->parent ? LookupLocked(w->parent) : nullptr) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  *origin = p;
  return true;
}

}  // namespace
}  // namespace alvora

using alvora::Window;
using alvora::WindowLock;

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect || !IsWindow(window) || !alvora::IsLocalHandle(window)) {
    SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (QWidget* widget = alvora::LocalWidget(window); widget && widget->isWindow()) {
    *rect = alvora::ToDeviceRect(widget->frameGeometry(), alvora::PixelRatio(widget));
    return TRUE;
  }
  POINT origin{};
  RECT client{};
  if (!alvora::ClientOrigin(window, &origin) || !GetClientRect(window, &client)) return FALSE;
  *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (QWidget* widget = alvora::LocalWidget(window)) {
    *rect = alvora::ToDeviceRect(QRect(QPoint(0, 0), widget->size()), alvora::PixelRatio(widget));
    return TRUE;
  }
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  RECT old{};
  RECT now{};
  {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (!w || w->thread_id != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    old = now = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      now.left = x;
      now.top = y;
    }
    int new_width = (flags & SWP_NOSIZE) ? old.right - old.left : std::max(width, 0);
    int new_height = (flags & SWP_NOSIZE) ? old.bottom - old.top : std::max(height, 0);
    now.right = now.left + new_width;
    now.bottom = now.top + new_height;
    w->rect = now;
  }
  // The rectangle is the truth the program set; the widget follows, and its own resize event
  // then finds nothing new to report.
  if (QWidget* widget = alvora::LocalWidget(window)) {
    QRect logical = alvora::ToLogicalRect(now, alvora::PixelRatio(widget));
    if (widget->isWindow()) {
      widget->move(logical.topLeft());
      widget->resize(logical.size());
    } else {
      widget->setGeometry(logical);
    }
    if (!(flags & SWP_NOZORDER)) {
      if (insert_after == HWND_TOP) {
        widget->raise();
      } else if (insert_after == HWND_BOTTOM) {
        widget->lower();
      } else if (QWidget* above = alvora::LocalWidget(insert_after);
                 above && above != widget && above->parentWidget() == widget->parentWidget()) {
        // "After" a window in the z-order is just below it, and next after it for Tab, as the
        // platform's Tab follows the z-order: Tab from it goes on to what followed that window.
        widget->stackUnder(above);
        if (!widget->isWindow()) QWidget::setTabOrder(above, widget);
      }
    }
  }
  if (now.left != old.left || now.top != old.top) {
    alvora::CallWindow(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top), nullptr);
  }
  if (now.right - now.left != old.right - old.left ||
      now.bottom - now.top != old.bottom - old.top) {
    alvora::CallWindow(window, WM_SIZE, SIZE_RESTORED,
                       MAKELPARAM(now.right - now.left, now.bottom - now.top), nullptr);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  POINT origin{};
  if (!point || !alvora::ClientOrigin(window, &origin)) {
    SetLastError(point ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  POINT origin{};
  if (!point || !alvora::ClientOrigin(window, &origin)) {
    SetLastError(point ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT from_origin{0, 0};
  POINT to_origin{0, 0};
  if ((from && !alvora::ClientOrigin(from, &from_origin)) ||
      (to && !alvora::ClientOrigin(to, &to_origin))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const int dx = from_origin.x - to_origin.x;
  const int dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);  // a shift of 0, 0 is a success too
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)),
                  static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL /*erase*/) {
  if (!IsWindow(window) || !alvora::IsLocalHandle(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (QWidget* widget = alvora::LocalWidget(window)) {
    if (auto* drawn = dynamic_cast<alvora::OwnerDrawn*>(widget)) {
      // Its program draws it whole; a part of it is no less a new drawing.
      drawn->DrawAnew();
    } else if (rect) {
      // Rounded outwards: a device pixel at an odd position is half of a logical one.
      qreal ratio = alvora::PixelRatio(widget);
      QRect area(QPoint(static_cast<int>(std::floor(rect->left / ratio)),
                        static_cast<int>(std::floor(rect->top / ratio))),
                 QPoint(static_cast<int>(std::ceil(rect->right / ratio)) - 1,
                        static_cast<int>(std::ceil(rect->bottom / ratio)) - 1));
      widget->update(area);
    } else {
      widget->update();
    }
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window) || !alvora::IsLocalHandle(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (QWidget* widget = alvora::LocalWidget(window); widget && widget->isVisible()) {
    widget->repaint();
  }
  return TRUE;
}

HWND SetFocus(HWND window) {
  // Where the focus is now, as Qt has it: a click moves it without this call.
  HWND previous = GetFocus();
  if (window) {
    DWORD thread = 0;
    if (!alvora::OwnerOf(window, &thread, nullptr) || thread != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if (previous == window) return previous;
  alvora::focus_window = window;
  if (previous) {
    alvora::CallWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0, nullptr);
  }
  if (window) {
    if (QWidget* widget = alvora::LocalWidget(window)) {
      // An open list (a combo box's) holds the keyboard while it is up; moving the focus away
      // closes it, as a click elsewhere would.
      while (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup == widget->window() || !popup->close()) break;
      }
      widget->setFocus(Qt::OtherFocusReason);
    }
    alvora::CallWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0, nullptr);
  }
  return IsWindow(previous) ? previous : nullptr;
}

HWND GetFocus() {
  if (alvora::OnGuiThread()) {
    // The focus may sit in a part of a control (a combo box's edit field or its open list, whose
    // window's parent is the combo box): the control is the window that has it.
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
      if (HWND window = alvora::WindowOf(w)) return window;
    }
  }
  return IsWindow(alvora::focus_window) ? alvora::focus_window : nullptr;
}

HWND SetActiveWindow(HWND window) {
  HWND previous = GetActiveWindow();
  HWND root = alvora::RootOf(window);
  DWORD thread = 0;
  if (!root || !alvora::OwnerOf(root, &thread, nullptr) || thread != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  alvora::active_window = root;
  alvora::RaiseWidget(root);
  return previous;
}

HWND GetActiveWindow() {
  if (alvora::OnGuiThread()) {
    if (HWND window = alvora::WindowOf(QApplication::activeWindow())) return window;
  }
  return IsWindow(alvora::active_window) ? alvora::active_window : nullptr;
}

HWND GetForegroundWindow() {
  return GetActiveWindow();
}
