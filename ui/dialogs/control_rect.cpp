// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/control_rect.h"

#include "platform/window/window.h"

// Finds a control's screen rectangle and maps it to the dialog's client area.
HWND GetControlRect(HWND dialog, int id, RECT* rect) {
  HWND control = GetDlgItem(dialog, id);
  if (!control || !GetWindowRect(control, rect)) {
    *rect = RECT{};
    return nullptr;
  }
  // Count 2 maps both corners, since a RECT is laid out as two POINTs.
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<LPPOINT>(rect), 2);
  return control;
}
