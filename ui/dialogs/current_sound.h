// SPDX-License-Identifier: GPL-3.0-or-later
// The current custom alarm sound: the file "CurrentAlarmSound" plus an extension in the data
// folder, which the alert plays in place of the built-in sound.
#pragma once

#include "platform/base/types.h"

// Makes the file at path (program notation) the current custom alarm sound: a copy of it, or with
// link set a symbolic link to it, under "CurrentAlarmSound" and the file's extension (".wav" for
// a name without one) in the data folder, which is made when missing. The new file is made under
// a temporary name beside it and renamed into place, and only then are the earlier
// CurrentAlarmSound files removed, so an alarm at any moment plays either the old sound or the
// new one. FALSE, with the earlier sound left as it was and GetLastError telling why, when the
// file cannot be read or is not a regular file, the copy cannot be written (a full disk) or the
// data folder cannot be made; the caller tells the user.
BOOL SetCurrentSoundFile(HWND owner, LPCWSTR path, BOOL link);

// Removes every CurrentAlarmSound file of the data folder, whatever its extension, so that the
// built-in sound rings. Stops at a file that cannot be removed for another reason than its
// absence; what was removed stays removed.
void DeleteCurrentSoundFiles(HWND owner);
