// SPDX-License-Identifier: GPL-3.0-or-later
// The program's private window messages and the senders that reach another instance's windows.
#pragma once

#include "platform/base/types.h"
#include "platform/window/message.h"

#define MSG_WAVE_DONE (WM_APP + 0)        // posted by the wave-out callback; lParam the buffer
#define MSG_START_HINT (WM_APP + 1)       // posted by the main window to itself after start-up
#define MSG_WELCOME (WM_APP + 2)          // posted by the welcome hint's worker thread
#define MSG_DAY_CHANGED (WM_APP + 3)      // sent by the time-change role to the main window
#define MSG_SAVE_SETTINGS (WM_APP + 4)    // sent by every background role before it loads
#define MSG_RELOAD_SETTINGS (WM_APP + 5)  // sent by the alert role after the roll-over
#define MSG_ALERT_QUIT (WM_APP + 6)       // sent by a starting alert; result the quitting id
#define MSG_TELL_UNSAVED (WM_APP + 7)     // posted by the main window to itself: a save failed

// The main window and the alert window, as other instances find them.
extern const WCHAR MainWindowClass[];   // "Dialog"
extern const WCHAR MainWindowTitle[];   // "VUQ:: Alvora"
extern const WCHAR AlertWindowClass[];  // "CSAlvoraBubble"
extern const WCHAR AlertWindowTitle[];  // "VUQ:: Alvora Alert"

// Sends the message (wParam 0, lParam 0) to the window of that class and title and waits for its
// result. -1 when no such window exists, or when its process is gone or does not answer in time.
LONG SendToWindow(UINT message, LPCWSTR class_name, LPCWSTR title);
// The same within bound_ms, the lookup of the window too; *answered (when given) tells a window
// that did not answer in time (or a process that did not say whether it has one) from no window
// at all.
LONG SendToWindowWithin(UINT message, LPCWSTR class_name, LPCWSTR title, UINT bound_ms,
                        BOOL* answered);
LONG SendToMainWindow(UINT message);
LONG SendToAlertWindow(UINT message);
