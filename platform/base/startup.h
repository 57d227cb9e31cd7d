// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up code: main() of build/alvora turns the command line into the platform's form and
// calls the program's WinMain, as the platform's C runtime does. From a path that
// GetModuleFileNameW cannot give whole (a backslash in it, bytes that are not UTF-8, MAX_PATH
// units or more) it says so on stderr and ends with 78 before any role runs: every role hands
// that path to the system, which would then start another file or none.
#pragma once

#include "platform/base/types.h"

// Defined by the program. command_line holds the arguments after the executable's name, joined by
// single spaces (an argument with a space is quoted); show_command is SW_SHOWNORMAL.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);

// The whole command line, the executable's own path first.
LPWSTR GetCommandLineW();

namespace alvora {
// For platform/: the process's argc and argv as main() got them (Qt needs both); empty in a test.
int& ProcessArgc();
char** ProcessArgv();
// Keeps argc and argv and makes the command lines of GetCommandLineW and WinMain from them.
void SetProcessArguments(int argc, char** argv);
// The arguments after the executable's name, as WinMain gets them.
LPWSTR ProgramArguments();
}  // namespace alvora
