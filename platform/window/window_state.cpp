// SPDX-License-Identifier: GPL-3.0-or-later
// A window's visibility and enabling: the style bits and the widget kept in step with them.
#include "platform/base/error.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

using alvora::Window;
using alvora::WindowLock;

// Each setter here changes the style bit under WindowLock and lets the lock go before it sends a
// message or touches the widget. The lock is not recursive, so a window procedure that called
// IsWindowVisible while it was held would deadlock.
BOOL ShowWindow(HWND window, int command) {
  bool was_visible = false;
  bool visible = command != SW_HIDE;
  {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_visible = (w->style & WS_VISIBLE) != 0;
    w->style = visible ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  }
  if (was_visible != visible) alvora::CallWindow(window, WM_SHOWWINDOW, visible, 0, nullptr);
  // Runs even when the bit did not change; only WM_SHOWWINDOW depends on a change.
  alvora::SetWidgetVisible(window, visible);
  // SW_SHOWMAXIMIZED has the same value as SW_MAXIMIZE (3), so it comes here too.
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_MAXIMIZE ||
      command == SW_RESTORE) {
    alvora::ShowWidgetState(window, command);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard guard(WindowLock());
  // Visible means this window and every ancestor carry WS_VISIBLE.
  Window* w = alvora::LookupLocked(window);
  if (!w) return FALSE;
  // Follows parent, which only children have: a hidden owner does not count.
  for (; w; w = w->parent ? alvora::LookupLocked(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was_disabled = (w->style & WS_DISABLED) != 0;
    w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  }
  // Nothing to change: enabling an enabled window compares false with false and returns FALSE,
  // without WM_ENABLE.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  alvora::SyncWidgetEnabled(window, enable != FALSE);
  alvora::CallWindow(window, WM_ENABLE, enable ? TRUE : FALSE, 0, nullptr);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  // Unlike visibility, this ignores the ancestors' bits; an unknown handle gives FALSE.
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}
