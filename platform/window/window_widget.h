// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the Qt side of windows, the widget of each window of this process.
#pragma once

#include "platform/base/types.h"

class QWidget;

namespace alvora {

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

// Kept in step with their windows, under no lock; application thread only.
void DestroyWidget(QWidget* widget);
void SyncWidgetText(HWND window);
void SyncWidgetEnabled(HWND window, bool enabled);
void SyncWidgetFont(HWND window);
bool SetWidgetVisible(HWND window, bool visible);
void ShowWidgetState(HWND window, int command);  // minimise, maximise, restore
void RaiseWidget(HWND window);

}  // namespace alvora
