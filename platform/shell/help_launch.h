// SPDX-License-Identifier: GPL-3.0-or-later
// Starting another program. The one program the handheld's software starts is its help viewer,
// "peghelp.exe", with a help file and an anchor; here the desktop's default application for local
// HTML (usually the web browser) shows that file at that anchor.
#pragma once

#include "platform/base/types.h"

struct STARTUPINFOW;  // never filled by the program: only null is accepted
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// application "peghelp.exe" (any letter case, without a folder) and command_line a help file in
// the program's notation, optionally followed by '#' and an anchor
// ("\usr\bin\alvora.html#dialog_main"): the file's URL with the anchor as its fragment goes to the
// default application for text/html (see desktop_open.h), started without a shell, and the call
// comes back without waiting for it. TRUE when it was started.
// Where we differ: every other program is refused with ERROR_NOT_SUPPORTED (nothing else is
// started through this call), as are a process record, start-up record, environment or folder;
// a help file that is not where it was asked for is looked for where an installed program keeps
// its data: "\usr\bin\alvora.html" as /usr/share/alvora/alvora.html (the folder named after
// the file without its extension, in share/ beside bin/); a help file in neither place gives
// ERROR_FILE_NOT_FOUND and starts nothing, and ERROR_NO_ASSOCIATION tells that no program on this
// desktop took the file (none for text/html, or the opener found none: desktop_open.h).
BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, void* process_security,
                    void* thread_security, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, STARTUPINFOW* startup_info,
                    LPPROCESS_INFORMATION process_information);

namespace alvora {
// The help file CreateProcessW shows for command_line (the same notation, the anchor after '#'
// ignored): where it was asked for, else where the installed program keeps it, as a path of this
// system ("/usr/share/alvora/alvora.html") for the user to open by hand. FALSE with
// ERROR_FILE_NOT_FOUND when neither place holds it, ERROR_INSUFFICIENT_BUFFER when the path does
// not fit in units (the terminator included).
BOOL GetHelpFilePath(LPCWSTR command_line, LPWSTR path, DWORD units);
}  // namespace alvora
