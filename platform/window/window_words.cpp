// SPDX-License-Identifier: GPL-3.0-or-later
// A window's text and its words: the text by message for this process's windows and from the
// peer for another's, the words of GetWindowLongPtrW and the extra bytes of its class.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

using alvora::Window;
using alvora::WindowLock;

namespace {

// The words of GetWindowLongPtrW that are not extra bytes; false for an unknown index.
bool ReadWordLocked(Window& w, int index, LONG_PTR* value) {
  switch (index) {
    case GWL_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w.procedure);
      return true;
    case GWL_HINSTANCE:
      *value = reinterpret_cast<LONG_PTR>(w.instance);
      return true;
    // One index serves both relations: the parent if there is one, otherwise the owner.
    case GWL_HWNDPARENT:
      *value = reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
      return true;
    case GWL_ID:
      *value = w.control_id;
      return true;
    // The cast through LONG keeps the sign, so a style with WS_POPUP (0x80000000) reads as a
    // negative value where LONG_PTR is wider than LONG. A caller should mask it or cast it to
    // DWORD before comparing.
    case GWL_STYLE:
      *value = static_cast<LONG>(w.style);
      return true;
    case GWL_EXSTYLE:
      *value = static_cast<LONG>(w.ex_style);
      return true;
    case GWL_USERDATA:
      *value = w.user_data;
      return true;
    default:
      return false;
  }
}

}  // namespace

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  // Only windows of this process can be given a text; a handle of another process fails like one
  // that is gone.
  if (!alvora::IsLocalHandle(window) || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                          : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Ends the string before anything can fail, so a caller that ignores the result still reads an
  // empty text.
  buffer[0] = 0;
  if (alvora::IsLocalHandle(window)) {
    if (!IsWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
  }
  alvora::PeerWindowInfo info;
  if (!window || !alvora::QueryPeerWindow(window, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // One place is kept for the terminator. With size 5 and a title of 6 units, 4 are copied, the
  // zero goes to buffer[4] and 4 is returned.
  int count = static_cast<int>(std::min<size_t>(info.title.size(), static_cast<size_t>(size - 1)));
  std::copy_n(info.title.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

int GetWindowTextLengthW(HWND window) {
  if (alvora::IsLocalHandle(window)) {
    if (!IsWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  }
  alvora::PeerWindowInfo info;
  if (!window || !alvora::QueryPeerWindow(window, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Counted in UTF-16 units without the terminator, so a buffer for GetWindowTextW needs one more.
  return static_cast<int>(info.title.size());
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR value = 0;
  // Negative indexes name the fixed words, the others are byte offsets into the extra bytes. The
  // whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last one
  // accepted.
  if (index < 0) {
    if (ReadWordLocked(*w, index, &value)) return value;
  } else if (static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    // Copied bytewise because the offset need not be aligned for a LONG_PTR.
    std::memcpy(&value, w->extra.data() + index, sizeof value);
    return value;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  LONG_PTR previous = 0;
  bool enabled_changed = false;
  bool now_enabled = false;
  {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (index >= 0) {
      if (static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      std::memcpy(&previous, w->extra.data() + index, sizeof previous);
      std::memcpy(w->extra.data() + index, &value, sizeof value);
      return previous;
    }
    // Reads the old value and rejects unknown indexes in one step. The instance and the parent can
    // be read but not set here.
    if (!ReadWordLocked(*w, index, &previous) || index == GWL_HINSTANCE ||
        index == GWL_HWNDPARENT) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    switch (index) {
      case GWL_WNDPROC:
        w->procedure = reinterpret_cast<WNDPROC>(value);
        break;
      case GWL_ID:
        w->control_id = static_cast<int>(value);
        break;
      // Example: with 0x50000000 stored (WS_CHILD and WS_VISIBLE), a new value of 0x48000000
      // (WS_CHILD and WS_DISABLED) stores 0x58000000 and marks the window as newly disabled. The
      // visible bit stays as it was.
      case GWL_STYLE: {
        DWORD style = static_cast<DWORD>(value);
        enabled_changed = ((style ^ w->style) & WS_DISABLED) != 0;
        now_enabled = !(style & WS_DISABLED);
        // Visibility changes only through ShowWindow.
        w->style = (style & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        break;
      }
      case GWL_EXSTYLE:
        w->ex_style = static_cast<DWORD>(value);
        break;
      case GWL_USERDATA:
        w->user_data = value;
        break;
      default:
        break;
    }
  }
  // Runs after the lock is released, since SyncWidgetEnabled takes it again to find the widget. It
  // is skipped when WS_DISABLED did not change.
  if (enabled_changed) alvora::SyncWidgetEnabled(window, now_enabled);
  return previous;
}

namespace {

// The LONG at a byte offset of a window's extra bytes, or null (with the error set) when the
// window is gone or the offset does not fit. Called with the window lock held.
unsigned char* ExtraLongLocked(HWND window, int index) {
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Checks for the size of a LONG, so a class with just 4 extra bytes can use offset 0 here, where
  // the LONG_PTR functions would refuse it. Both callers have already ruled out a negative index.
  if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The pointer leads into the window's own storage, so it may be used only while the caller still
  // holds the lock.
  return w->extra.data() + index;
}

}  // namespace

LONG GetWindowLongW(HWND window, int index) {
  // Extra bytes are not passed on to GetWindowLongPtrW, which would read a full LONG_PTR and take
  // in the neighbouring slot, or fail on the last one.
  if (index >= 0) {
    std::lock_guard guard(WindowLock());
    unsigned char* slot = ExtraLongLocked(window, index);
    if (!slot) return 0;
    LONG value = 0;
    std::memcpy(&value, slot, sizeof value);
    return value;
  }
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  // Writes only the bytes of a LONG; going through SetWindowLongPtrW would overwrite the slot that
  // follows.
  if (index >= 0) {
    std::lock_guard guard(WindowLock());
    unsigned char* slot = ExtraLongLocked(window, index);
    if (!slot) return 0;
    LONG previous = 0;
    std::memcpy(&previous, slot, sizeof previous);
    std::memcpy(slot, &value, sizeof value);
    return previous;
  }
  // The fixed words share the checks and the widget update of SetWindowLongPtrW; the value is
  // sign-extended on the way in.
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}
