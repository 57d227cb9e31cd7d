// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog (resource 103): the weekly grid on the whole screen, its soft keys, the welcome
// hint, today kept current across midnight, and the requests of the program's other instances.
#pragma once

#include "platform/base/types.h"

#define TIMER_MIDNIGHT 1

// The dialog procedure, run modally with no owner by the interactive role.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG's work once App.MainWindow is set: 1, or 0 when the screen or the menu bar
// cannot be set up.
int InitMainDialog();
// The soft-key bar of the master switch's state (102 while it is on, 106 while off), in place of
// the one before; App.MenuBarHeight is its height. Nonzero on success.
BOOL CreateMainMenuBar();

// While the master switch is on and no Weekly slot is set: MSG_WELCOME, 125 ms from now, from
// the worker thread.
void StartWelcomeHint();
// The worker's procedure: sleeps for the delay (ms), then posts MSG_WELCOME to the main window;
// 1 when it posted, 2 when it was asked to stop.
DWORD WINAPI WelcomeHintProc(LPVOID delay);
// Ticks, clears and ticks the seven Weekly boxes, with a click, and sets them back (about 375 ms).
void AnimateWeeklyChecks();
// App.Today from the clock (the today marker moves when it changed), and the midnight timer
// armed again.
void RefreshToday();
