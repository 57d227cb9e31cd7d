// SPDX-License-Identifier: GPL-3.0-or-later
// Registration with the system at every interactive start: the day data of the grid, the runs
// after a change of the clock or the time zone, and the start-up shortcut.
#pragma once

#include "platform/base/types.h"

// The start-up shortcut runs the executable with this keyword.
#define JUST_REGISTER_KEYWORD u"JustRegister"

// Sized for the quoted full path, a blank and the keyword.
#define SHORTCUT_TARGET_UNITS (MAX_PATH + 16)

// Clears AppState and sets Instance, FirstDayOfWeek, DayInitials and Today; registers the
// executable for the time-change and time-zone-change events; writes the start-up shortcut.
// Failures are not reported.
void RegisterWithSystem(HINSTANCE instance);

// The day marks of the week, Monday first, into marks: upper case, from the locale's narrow day
// names, or two letters from the abbreviated names where one narrow mark would stand for three
// days or more.
void MakeDayMarks(WCHAR marks[7][3]);

// Appends "\" to a path that is empty or ends in neither "/" nor "\". The buffer needs room for
// one more unit.
void AddTrailingBackslash(WCHAR* path);

// The shortcut for an executable in the start-up folder: shortcut (MAX_PATH units) is the folder,
// a backslash and the executable's file name with its extension replaced by "lnk" ("lnk" added
// to a name without one); target (SHORTCUT_TARGET_UNITS) is the quoted path, a blank and
// "JustRegister". FALSE, with nothing written, when the shortcut's path would not fit.
BOOL BuildStartupShortcut(const WCHAR* executable, const WCHAR* folder, WCHAR* shortcut,
                          WCHAR* target);
