// SPDX-License-Identifier: GPL-3.0-or-later
// Timers of a window or of the thread, delivered as WM_TIMER through the message queue.
#pragma once

#include "platform/base/types.h"

typedef VOID(CALLBACK* TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

// Every `elapse` ms (at least 10) until killed. For a window, `id` is the timer's id and the
// result; setting the same window and id again replaces the running timer (its period restarts).
// With no window a fresh id is made and returned. WM_TIMER is generated when the queue holds
// nothing else, at most one pending per timer; a timer procedure, when given, is called by
// DispatchMessageW in place of the window procedure. 0 with ERROR_INVALID_WINDOW_HANDLE for a
// window that is not the calling thread's.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
// FALSE (ERROR_INVALID_PARAMETER) for a timer that does not run; also drops a pending WM_TIMER.
BOOL KillTimer(HWND window, UINT_PTR id);
