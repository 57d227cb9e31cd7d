// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the Qt application of the process and the thread it runs on.
#pragma once

#include "platform/base/types.h"

namespace alvora {

// Makes the QApplication on first need, on the calling thread, from ProcessArgc/ProcessArgv.
// With QT_QPA_PLATFORM unset it asks for the displays the session names (wayland with
// WAYLAND_DISPLAY, xcb with DISPLAY) and then "offscreen", so a process without a reachable
// display keeps working offscreen. True when an application exists afterwards.
bool EnsureGuiApplication();
// The session is a phone shell's (XDG_CURRENT_DESKTOP names Phosh): its windows have no frame.
bool OnPhoneShell();
// True on the thread of the Qt application (the only one that may own widgets).
bool OnGuiThread();

}  // namespace alvora
