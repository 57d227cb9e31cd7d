// SPDX-License-Identifier: GPL-3.0-or-later
// TrackPopupMenuEx: a menu of our own shown by Qt.
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "platform/base/error.h"
#include "platform/window/gui_application.h"
#include "platform/window/menu.h"
#include "platform/window/menu_model.h"
#include "platform/window/menu_qt.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS /*params*/) {
  alvora::MenuSnapshot snapshot;
  if (!alvora::SnapshotMenu(menu, &snapshot)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  bool return_command = (flags & TPM_RETURNCMD) != 0;
  DWORD process = 0;
  if (!return_command &&
      (GetWindowThreadProcessId(owner, &process) == 0 || process != static_cast<DWORD>(getpid()))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!alvora::EnsureGuiApplication() || !alvora::OnGuiThread()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The menu is made from a copy, so the owner may change or destroy the HMENU while it is up.
  QMenu shown;
  alvora::FillQMenu(snapshot, &shown);
  UINT command = alvora::CommandOfAction(shown.exec(QPoint(x, y)));
  if (return_command) return static_cast<BOOL>(command);
  // Posted, as the platform does, so the command arrives after the menu has gone.
  if (command) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return TRUE;
}
