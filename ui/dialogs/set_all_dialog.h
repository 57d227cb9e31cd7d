// SPDX-License-Identifier: GPL-3.0-or-later
// The Set-All dialog (resource 136): one alarm time for every day of both columns, all switched
// on. RunSetAll is the main dialog's command: it runs the dialog and, when a time was applied,
// schedules anew and ticks the grid's boxes.
#pragma once

#include "platform/base/types.h"

void RunSetAll();

INT_PTR CALLBACK SetAllDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG's work: the half-hour list, and the Weekly time of the grid's first row typed.
void InitSetAllDialog(HWND dialog);
// TRUE when the typed time was read and written, active, into all 14 slots; FALSE, with the
// focus in the combo box, a warning shown and no slot changed, when it could not be read.
BOOL ApplySetAllTime(HWND dialog);
