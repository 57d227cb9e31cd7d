// SPDX-License-Identifier: GPL-3.0-or-later
// The Options dialog (resource 135): how often and how far apart an alarm rings, the snooze
// length, and the switches for snooze adjustment, vibration and the radio. OK writes the values
// into the live settings; they are saved with the rest when the main dialog ends.
#pragma once

#include "platform/base/types.h"

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG's work: the controls filled from the settings.
void InitOptionsDialog(HWND dialog);
// TRUE when the three numbers were valid (1 to 999) and all six options were stored; FALSE, with
// the focus in the first edit at fault, a warning shown and nothing stored, otherwise.
BOOL SaveOptions(HWND dialog);
// After a click on "Use vibration alarm": when it is now ticked, the vibration pattern runs once
// on the worker thread, from its beginning (a run still going is asked to stop first).
void DemonstrateVibration(HWND dialog);
