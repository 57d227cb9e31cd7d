// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates and the modal dialog loop.
#pragma once

#include "platform/base/resource_formats.h"
#include "platform/base/types.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define DS_CENTER 0x0800u

// The dialog window's words (cbWndExtra of the class "Dialog").
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_DLGPROC DWLP_DLGPROC
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 24

// Makes the dialog (class "Dialog" unless the template names one) and its controls, sends
// WM_INITDIALOG (a TRUE answer puts the focus on the first WS_TABSTOP control), shows it, disables
// the owner and runs the modal loop until EndDialog; then enables the owner, destroys the dialog
// and answers EndDialog's result. -1 when the template cannot be read or a window cannot be made
// (ERROR_INVALID_PARAMETER, or the error of CreateWindowExW). A WM_QUIT met by the loop ends it
// with 0 and is posted again for the loop outside.
//
// The procedure's answer: for most messages TRUE means handled, the message's result then being
// DWLP_MSGRESULT; for WM_INITDIALOG and the WM_CTLCOLOR* messages the answer is the result.
// Unhandled: WM_CLOSE posts WM_COMMAND IDCANCEL, Escape posts IDCANCEL and Enter IDOK.
//
// The template is read as the platform's callers pass it, from the executable's resources: the
// call has no size, so it must be well-formed (the resource compiler makes it so).
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                DLGPROC procedure, LPARAM init_parameter);
// Ends the modal loop of the dialog with the result (also from within WM_INITDIALOG); the dialog
// is hidden at once. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is no modal dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// The control's text as a decimal number: leading and trailing blanks are skipped, a minus sign
// is taken only when is_signed is set. 0 with *translated FALSE (when given) for an empty text, any
// other character or a value that 32 bits do not hold.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
// Sets the control's text to value in decimal, as a signed number when is_signed is set.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
