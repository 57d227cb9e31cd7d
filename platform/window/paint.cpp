// SPDX-License-Identifier: GPL-3.0-or-later
// Device contexts of windows, made over their widgets by the drawing layer.
#include "platform/window/paint.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/gdi/dc_object.h"
#include "platform/gdi/device_context.h"
#include "platform/window/device_pixels.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// A ratio of 1 gives 96. Rounding instead of truncating matters at fractional ratios: 1.1 gives
// 105.6, so 106 and not 105.
int DpiOf(const QWidget* widget) {
  return static_cast<int>(std::lround(96 * PixelRatio(widget)));
}

// The screen of the program is the client area of the window's top-level window.
QSize ScreenOf(HWND window) {
  // A client rectangle starts at 0,0, so its right and bottom are its width and height. With no
  // window, no root or a failed GetClientRect, the primary screen's size stands in, and 0 x 0 when
  // there is no application or screen.
  RECT client{};
  HWND root = window ? RootOf(window) : nullptr;
  if (root && GetClientRect(root, &client)) return QSize(client.right, client.bottom);
  if (qGuiApp && QGuiApplication::primaryScreen()) {
    return QGuiApplication::primaryScreen()->size();
  }
  return QSize(0, 0);
}

bool IsThreadWindow(HWND window) {
  DWORD thread = 0;
  return OwnerOf(window, &thread, nullptr) && thread == GetCurrentThreadId();
}

// Null when the window is unknown or has no widget yet; none is created here. The lock covers only
// the lookup, not the use of the returned pointer, and both callers first check that a non-null
// window belongs to the calling thread.
QWidget* ExistingWidgetOf(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  return w ? w->widget : nullptr;
}

}  // namespace
}  // namespace alvora

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint || !alvora::IsThreadWindow(window)) {
    SetLastError(paint ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::memset(paint, 0, sizeof *paint);
  RECT update{};
  QWidget* widget = alvora::ExistingWidgetOf(window);
  // A painter may be opened on a widget only inside its paint event.
  bool painting = widget && alvora::PaintUpdateRect(window, &update);
  if (!painting) GetClientRect(window, &update);
  qreal ratio = alvora::PixelRatio(widget);
  // The clip is handed over in logical pixels because it is applied before the scaling below;
  // rcPaint keeps the device-pixel rectangle.
  QRect clip = alvora::ToLogicalRect(update, ratio);
  paint->hdc = alvora::CreateDeviceContext(painting ? widget : nullptr, alvora::DpiOf(widget),
                                           alvora::ScreenOf(window), painting ? clip : QRect());
  // The program draws in device pixels; the widget's painter counts logical ones.
  if (auto dc = alvora::LookupDc(paint->hdc); dc && dc->painter && ratio != 1.0) {
    // At ratio 2 the program's x = 200 becomes logical 100, which the widget's painter puts back
    // on device pixel 200.
    dc->painter->scale(1.0 / ratio, 1.0 / ratio);
  }
  paint->rcPaint = update;
  paint->fErase = FALSE;  // the widget has filled its background already
  return paint->hdc;
}

BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* paint) {
  if (!paint || !alvora::DeleteDeviceContext(paint->hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HDC GetDC(HWND window) {
  if (window && !alvora::IsThreadWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A null window leaves the widget null too, and ScreenOf then takes the primary screen.
  QWidget* widget = window ? alvora::ExistingWidgetOf(window) : nullptr;
  return alvora::CreateDeviceContext(nullptr, alvora::DpiOf(widget), alvora::ScreenOf(window));
}

int ReleaseDC(HWND /*window*/, HDC dc) {
  return alvora::DeleteDeviceContext(dc) ? 1 : 0;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HANDLE region, UINT flags) {
  constexpr UINT kTaken = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW;
  // One unknown bit refuses the whole call before anything is invalidated.
  if (region || (flags & ~kTaken)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  // Invalidating comes before updating, so that with both flags the update already covers the new
  // rectangle.
  if ((flags & RDW_INVALIDATE) && !InvalidateRect(window, rect, (flags & RDW_ERASE) != 0)) {
    return FALSE;
  }
  if ((flags & RDW_UPDATENOW) && !UpdateWindow(window)) return FALSE;
  // With neither flag, no call above has looked at the window, so it is checked here; RDW_ERASE
  // alone does nothing more.
  if (!(flags & (RDW_INVALIDATE | RDW_UPDATENOW)) && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}
