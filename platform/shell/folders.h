// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's special folders, mapped onto the XDG locations of the user.
#pragma once

#include "platform/base/types.h"

#define CSIDL_PERSONAL 0x0005  // the XDG documents folder (user-dirs.dirs), else ~/Documents
#define CSIDL_STARTUP 0x0007   // $XDG_CONFIG_HOME/autostart: entries run at every login
#define CSIDL_MYMUSIC 0x000D   // the XDG music folder (user-dirs.dirs), else ~/Music
#define CSIDL_APPDATA 0x001A   // $XDG_DATA_HOME
#define CSIDL_WINDOWS 0x0024   // /usr/share/sounds, where the system's sounds live; never created
#define CSIDL_PROFILE 0x0028   // the user's home folder; never created

// Writes the folder's path in the program's notation ("\home\ann\.config\autostart", no trailing
// backslash) into path, which holds MAX_PATH units. With create, a missing folder is made (mode
// 0700, with its parents). FALSE with ERROR_PATH_NOT_FOUND when the folder does not exist and
// is not (or cannot be) made, ERROR_INSUFFICIENT_BUFFER when the path does not fit,
// ERROR_INVALID_PARAMETER for a null buffer or a folder number not listed. owner is not used.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);
