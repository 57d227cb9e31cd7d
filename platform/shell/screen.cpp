// SPDX-License-Identifier: GPL-3.0-or-later
// Full-screen dialogs, the Done button, the input-panel query and the extra control classes.
#include "platform/shell/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/base/error.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen_frame.h"
#include "platform/window/device_pixels.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace {

constexpr DWORD kOfferedDialogFlags =
    SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
// The size of the record on the handheld, which the program writes into cbSize.
constexpr DWORD kHandheldSipInfoSize = 48;
constexpr WCHAR kSipPrefClass[] = u"SIPPREF";

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The input-panel control of the dialog templates: a hidden window that raises the on-screen
// keyboard while an edit field of its dialog has the focus, where there is one (a phone shell);
// a desktop has a keyboard and no panel, and there it does nothing.
LRESULT CALLBACK SipPrefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (HWND dialog = GetParent(window)) alvora::RaisePanelForEditsOf(dialog);
      break;
    case WM_DESTROY:
      if (HWND dialog = GetParent(window)) alvora::StopRaisingPanelFor(dialog);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

BOOL SHInitDialog(PSHINITDLGINFO info) {
  if (!info || !(info->dwMask & SHIDIM_FLAGS) || (info->dwFlags & ~kOfferedDialogFlags)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!alvora::EnsureGuiApplication() || !alvora::OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  // Every dialog set up here fills its screen: on a desktop there is no smaller screen to size a
  // dialog to, so SHIDIF_SIZEDLGFULLSCREEN only says what happens anyway.
  alvora::ScreenFrame* frame = alvora::ScreenFrame::For(info->hDlg, true);
  if (!frame) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  DWORD ex_style = static_cast<DWORD>(GetWindowLongW(info->hDlg, GWL_EXSTYLE));
  // The caption's OK button of the dialog's style is the Done button too; a dialog that does
  // not want it hides it with SHDoneButton.
  bool done = (info->dwFlags & SHIDIF_DONEBUTTON) || (ex_style & WS_EX_CAPTIONOKBTN);
  frame->SetDoneButton(done, false);
  if (info->dwFlags & SHIDIF_EMPTYMENU) {
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = info->hDlg;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    if (!SHCreateMenuBar(&bar)) return FALSE;
  }
  return TRUE;
}

BOOL SHDoneButton(HWND dialog, DWORD state) {
  if (!alvora::OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  alvora::ScreenFrame* frame = alvora::ScreenFrame::For(dialog, false);
  if (!frame) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (state) {
    case SHDB_SHOW:
      frame->SetDoneButton(true, false);
      return TRUE;
    case SHDB_HIDE:
      frame->SetDoneButton(false, false);
      return TRUE;
    case SHDB_SHOWCANCEL:
      frame->SetDoneButton(true, true);
      return TRUE;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

BOOL SHSipInfo(UINT action, UINT /*parameter*/, void* data, UINT /*win_ini*/) {
  if (action != SPI_GETSIPINFO) return Fail(ERROR_NOT_SUPPORTED);
  auto* info = static_cast<SIPINFO*>(data);
  if (!info || (info->cbSize != sizeof(SIPINFO) && info->cbSize != kHandheldSipInfoSize)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!alvora::OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  RECT visible{};
  alvora::ScreenFrame* frame = alvora::ScreenFrame::Front();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (frame) {
    visible = frame->VisibleDesktop();
  } else if (screen) {
    QRect area = screen->availableGeometry();
    visible = alvora::ToDeviceRect(QRect(QPoint(0, 0), area.size()), screen->devicePixelRatio());
  }
  if (frame && alvora::InputPanelShown()) {
    // The shell has shrunk the frame to the space above the panel, so the panel begins at the
    // frame's bottom edge; the visible desktop ends above it and above the soft-key bar.
    int below = visible.bottom;
    int screen_bottom = below;
    if (screen) {
      qreal ratio = screen->devicePixelRatio();
      screen_bottom =
          std::max(below, alvora::ToDevice(screen->availableGeometry().height(), ratio));
    }
    info->fdwFlags = SIPF_ON | SIPF_DOCKED;
    info->rcVisibleDesktop = visible;
    info->rcVisibleDesktop.bottom = std::max(visible.top, below - frame->MenuBarHeight());
    info->rcSipRect = RECT{visible.left, below, visible.right, screen_bottom};
    info->dwImDataSize = 0;
    return TRUE;
  }
  info->fdwFlags = SIPF_OFF;
  info->rcVisibleDesktop = visible;
  // No panel: an empty rectangle along the screen's bottom edge.
  info->rcSipRect = RECT{visible.left, visible.bottom, visible.right, visible.bottom};
  info->dwImDataSize = 0;
  return TRUE;
}

BOOL SHInitExtraControls() {
  WNDCLASSW info{};
  info.lpfnWndProc = SipPrefProc;
  info.lpszClassName = kSipPrefClass;
  return alvora::RegisterSystemClass(info, nullptr) ? TRUE : Fail(ERROR_NOT_SUPPORTED);
}
