// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the Qt application of the process and the Qt side of windows.
#pragma once

#include "platform/base/types.h"

class QWidget;

namespace alvora {

// Makes the QApplication on first need, on the calling thread, from ProcessArgc/ProcessArgv.
// With QT_QPA_PLATFORM unset it asks for the displays the session names (wayland with
// WAYLAND_DISPLAY, xcb with DISPLAY) and then "offscreen", so a process without a reachable
// display keeps working offscreen. True when an application exists afterwards.
bool EnsureGuiApplication();
// The session is a phone shell's (XDG_CURRENT_DESKTOP names Phosh): its windows have no frame.
bool OnPhoneShell();
// Gives Qt's own texts (the message boxes' buttons, the file picker) the language the program's
// texts are shown in (ShownLanguage), from the desktop's Qt translations where they are
// installed; English otherwise. EnsureGuiApplication calls it; again, it replaces what it loaded.
void InstallQtTranslations();
// Connects the session bus and the accessibility bus on a thread of their own (once), so that
// the first widget, with which Qt's accessibility support comes up, finds them connected.
// EnsureGuiApplication calls it for a real display.
void ConnectBusesAhead();
// True on the thread of the Qt application (the only one that may own widgets).
bool OnGuiThread();

// The widget of a window of this process, made on demand (on the Qt application's thread only;
// null elsewhere, for windows of other processes and for windows that are gone). A child's widget
// is a child of its parent's widget.
QWidget* WidgetOf(HWND window);
// The window whose widget this is, or null.
HWND WindowOf(const QWidget* widget);
// Gives a window of this process a widget made by other platform code (the bubble, controls) in
// place of the generic one. The window takes ownership and deletes it when it is destroyed. The
// widget's paint, size, close and mouse events are not translated: its maker does that.
bool AttachWidget(HWND window, QWidget* widget);

// Inside the WM_PAINT of a window's widget: the rectangle to paint, in client coordinates. False
// outside a paint of that window.
bool PaintUpdateRect(HWND window, RECT* rect);

}  // namespace alvora
