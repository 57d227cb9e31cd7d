// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windowed module: the whole program with the window system, drawing, shell, audio
// and D-Bus parts, built as a shared module beside the executable. The executable runs the
// background roles itself with none of those libraries, and loads this module (LoadLibraryW) for
// the roles that show something. The module is an image of its own: it keeps its symbols to
// itself and shares no object with the executable, only the process.
#pragma once

#include "platform/base/types.h"

// The module's file name, looked for by LoadLibraryW beside the executable and in the program's
// library folder.
#define ALVORA_GUI_MODULE u"alvora-gui.so"

// Exported by the module, by these names.
// "AlvoraGuiWinMain": the program's WinMain in the module, with the module's own instance handle
// and the process's command line; answers the process's exit code.
typedef int (*GuiWinMainProc)();
// "AlvoraGuiMessageBoxW": MessageBoxW of the module.
typedef int (*GuiMessageBoxProc)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// "AlvoraGuiShowDesktopNotice": ShowDesktopNotice of the module.
typedef BOOL (*GuiDesktopNoticeProc)(LPCWSTR title, LPCWSTR text);
