// SPDX-License-Identifier: GPL-3.0-or-later
// A passing notice on the desktop, through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications). The handheld had no such call: its bubble needed a window
// of the program, and the program's own bubble still does (notification.h). This is for a word to
// the user from a process that shows no window of its own.
#pragma once

#include "platform/base/types.h"

// Hands the notice to the desktop's notification service with the application's icon and name;
// it stays until the service lets it go. TRUE when the service took it; FALSE with
// ERROR_SERVICE_NOT_ACTIVE when there is no session bus or no service on it, or it did not answer
// within kDesktopNoticeReplyMs; the notice is then written as one line on stderr instead, where a
// session's log keeps it. Never waits longer.
BOOL ShowDesktopNotice(LPCWSTR title, LPCWSTR text);

constexpr int kDesktopNoticeReplyMs = 2000;

// The same notice handed over without waiting for the service's answer, for a process whose
// thread must not stop (the ringing alert, a window): the answer is taken by the window thread's
// loop as it comes, and at the latest, within kDesktopNoticeReplyMs, when the process ends; a
// notice no service took is then written to stderr as above. FALSE with ERROR_SERVICE_NOT_ACTIVE
// at once (and the stderr line) when there is no session bus; TRUE when the notice is on its way.
BOOL PostDesktopNotice(LPCWSTR title, LPCWSTR text);
