// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's shortcut files. On this desktop a shortcut in the start-up folder is an XDG
// autostart desktop entry, so that the session starts its target at every login.
#pragma once

#include "platform/base/types.h"

// Writes the desktop entry for the shortcut path (program notation, for example
// "\home\ann\.config\autostart\alvora.lnk"): its ".lnk" is replaced by ".desktop", or ".desktop"
// is appended to a name without it. The target is the shortcut's text: a program, in double
// quotes when it has blanks, then its arguments separated by blanks ("\"\home\ann\alvora\"
// JustRegister"); a double-quoted argument may hold blanks. A double-quoted word ends at a
// double quote followed by a blank or the end, so a path may hold a double quote too; where the
// program's quotes could close in more than one place, the first that names an existing file
// ends it. The program's path is translated; in the entry's Exec every argument is quoted and
// escaped by the desktop-entry rules (" ` $ and backslash escaped inside the quotes, backslashes
// doubled again for the string value, % written %%), so that no character of the target can
// change the command or add to the entry. An existing entry of that name is replaced
// atomically. Answers TRUE; FALSE with ERROR_INVALID_PARAMETER for a null text, an empty program
// or a control character (a line break would start a new key), ERROR_PATH_NOT_FOUND when the
// folder does not exist, ERROR_DISK_FULL or ERROR_WRITE_FAULT when the entry cannot be written.
DWORD SHCreateShortcut(LPWSTR shortcut, LPWSTR target);
