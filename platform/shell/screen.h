// SPDX-License-Identifier: GPL-3.0-or-later
// The screen of a handheld on a desktop: full-screen dialogs, the navigation bar with its Done
// button, the input-panel query and the shell's extra control classes.
//
// "The screen" is the client area of a top-level window of the desktop (the screen frame) that a
// dialog set up by SHInitDialog lives in. The frame's top is the navigation bar: the dialog's
// caption and, on its right, the Done button, which posts WM_COMMAND IDOK (BN_CLICKED, lParam 0)
// to the dialog. Below the bar the dialog fills the rest of the frame; a soft-key menu bar
// (menu_bar.h) lies over the dialog's bottom edge, as on the handheld, so the visible part of the
// dialog is what SHSipInfo reports less the menu bar's height.
//
// A dialog without an owner gets a window of the desktop of its own: it shows in the task switcher
// under the dialog's caption with the executable's icon 101, opens at the size the user last left
// it (a new user gets a size at which a grid of seven days reads well), can be resized and
// maximised. A dialog with an owner covers the owner's screen exactly.
//
// What the screen tells its dialog:
//   WM_SETTINGCHANGE  wParam SETTINGCHANGE_RESET (0x3002) after each resize of the frame (the
//                     dialog has had its WM_SIZE by then); wParam 0 and lParam the text u"intl"
//                     after the desktop's locale or its time and date formats changed;
//   WM_ACTIVATE       WA_INACTIVE when another window comes to the front, WA_ACTIVE back;
//   WM_HELP           on F1 while the frame is active (lParam a HELPINFO);
//   WM_CLOSE          when the desktop's close button of the frame is pressed.
//
// All calls belong to the thread of the Qt application (the program's window thread); other
// threads are refused with ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/base/types.h"

struct SHINITDLGINFO {
  DWORD dwMask;  // SHIDIM_FLAGS
  HWND hDlg;
  DWORD dwFlags;  // SHIDIF_*
};
typedef SHINITDLGINFO* PSHINITDLGINFO;

#define SHIDIM_FLAGS 0x0001u

#define SHIDIF_DONEBUTTON 0x0001u           // the navigation bar shows the Done button
#define SHIDIF_SIZEDLG 0x0002u              // not offered: refused
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004u    // the dialog fills the screen below the navigation bar
#define SHIDIF_SIPDOWN 0x0008u              // accepted: there is no input panel to lower
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010u  // not offered: refused
#define SHIDIF_EMPTYMENU 0x0020u            // an empty soft-key bar at the bottom

// Dialog styles of the handheld's shell (the caption OK button itself is WS_EX_CAPTIONOKBTN of
// window.h, which shows the Done button as SHIDIF_DONEBUTTON does).
#define WS_NONAVDONEBUTTON 0x00020000u

// Sets the dialog up as a full-screen dialog of its screen (see above). Call it from
// WM_INITDIALOG, before the dialog is shown. FALSE with ERROR_INVALID_PARAMETER for a null record,
// a mask without SHIDIM_FLAGS or flags not offered here, ERROR_INVALID_WINDOW_HANDLE for a window
// that is not a top-level window of this thread. Calling it again for the same dialog applies the
// new flags to the screen it has.
BOOL SHInitDialog(PSHINITDLGINFO info);

#define SHDB_SHOW 0x0001u
#define SHDB_HIDE 0x0002u
#define SHDB_SHOWCANCEL 0x0004u  // the button shows "Cancel" and posts IDCANCEL

// Shows or hides the Done button of the dialog's navigation bar. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that SHInitDialog did not set up,
// ERROR_INVALID_PARAMETER for another state.
BOOL SHDoneButton(HWND dialog, DWORD state);

// The input panel. A desktop has none: the panel is always off, and the visible desktop is the
// whole screen below the navigation bar. A phone shell on Wayland has its on-screen keyboard
// (input_panel.h), which the "SIPPREF" control raises while an edit field of its dialog has the
// focus; the dialogs hear of each change as WM_SETTINGCHANGE SPI_SETSIPINFO.
struct SIPINFO {
  DWORD cbSize;  // sizeof(SIPINFO), or 48, the size the program's record had on the handheld
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
typedef SIPINFO* PSIPINFO;

#define SPI_SETSIPINFO 224
#define SPI_GETSIPINFO 225
#define SETTINGCHANGE_RESET 0x3002

#define SIPF_OFF 0x00000000u
#define SIPF_ON 0x00000001u
#define SIPF_DOCKED 0x00000002u
#define SIPF_LOCKED 0x00000004u

// SPI_GETSIPINFO: pvParam a SIPINFO whose cbSize is set. fdwFlags SIPF_OFF; rcVisibleDesktop the
// screen below the navigation bar in the screen's own coordinates (its top left is the frame's
// client top left, so left is 0 and top the navigation bar's height), in device pixels, menu bar
// included; rcSipRect empty, at the screen's bottom edge; dwImDataSize 0, pvImData untouched.
// While the on-screen keyboard is up: fdwFlags SIPF_ON | SIPF_DOCKED, rcVisibleDesktop ends above
// the soft-key bar (the shell has shrunk the frame to the space above the keyboard), rcSipRect
// from the frame's bottom edge to the screen's. The
// screen is that of the thread's first dialog without an owner that SHInitDialog set up, or the
// desktop's available area at 0, 0 when there is none. FALSE with ERROR_INVALID_PARAMETER for a
// null record or another cbSize. Any other action (SPI_SETSIPINFO among them): FALSE with
// ERROR_NOT_SUPPORTED, as there is no panel to change.
BOOL SHSipInfo(UINT action, UINT parameter, void* data, UINT win_ini);

// Registers the shell's extra control classes, among them "SIPPREF" (the input-panel control of
// the dialog templates). Until it is called, a dialog holding such a control cannot be created.
// TRUE; calling it again changes nothing.
BOOL SHInitExtraControls();

// WM_HELP's lParam, valid during the message.
struct HELPINFO {
  UINT cbSize;
  int iContextType;    // HELPINFO_WINDOW
  int iCtrlId;         // the control that had the focus, or the dialog's own id (0)
  HANDLE hItemHandle;  // that control's window (or the dialog)
  DWORD_PTR dwContextId;
  POINT MousePos;  // the cursor in screen coordinates, device pixels
};
typedef HELPINFO* LPHELPINFO;
#define HELPINFO_WINDOW 0x0001
