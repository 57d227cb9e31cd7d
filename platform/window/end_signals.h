// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a desktop program: SIGTERM (the session's logout, a shutdown) and SIGHUP
// (a closed terminal). A program that holds edits in memory ends them the way its close button
// does, so that what runs after its loops (a save, say) still runs.
#pragma once

namespace alvora {

// From now on SIGTERM and SIGHUP close the windows of the Qt application's thread, which must be
// the calling one: open menus and message boxes are dismissed, every running modal dialog is sent
// WM_CLOSE, and with no dialog running the thread's loop is asked to quit. The handler itself only
// writes to a pipe that the thread's loop watches. If the process has not ended bound_seconds
// after the first signal (a loop that no longer runs), it ends as the signal would have ended it.
// False when the pipe or a handler could not be set up; the signals then keep their defaults.
bool CloseWindowsOnEndSignals(unsigned bound_seconds);

}  // namespace alvora
