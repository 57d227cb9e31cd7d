// SPDX-License-Identifier: GPL-3.0-or-later
// The program's data folder below the application-data folder, and the current custom alarm
// sound that the Sound dialog keeps there as "CurrentAlarmSound" with an extension.
#pragma once

#include "platform/base/types.h"

// The application-data folder, "VUQ\", the subfolder and a backslash into buffer (MAX_PATH
// units). With create set, both folders are made first. TRUE when the folder exists as a folder;
// the buffer keeps the path either way. FALSE, with the buffer empty, when the application-data
// folder is unknown or the path would not fit.
BOOL GetDataFolder(HWND owner, LPCWSTR subfolder, LPWSTR buffer, BOOL create);

// The name, without folder, of the first file in folder (ending in a backslash) called
// "CurrentAlarmSound" with any extension, into name (MAX_PATH units). FALSE when there is none.
BOOL FindCurrentSoundFile(LPCWSTR folder, LPWSTR name);

// The full path of the current custom alarm sound into path (MAX_PATH units); FALSE, with path
// empty, while none is set (the built-in sound is then the alarm sound).
BOOL GetCurrentSoundPath(HWND owner, LPWSTR path);
