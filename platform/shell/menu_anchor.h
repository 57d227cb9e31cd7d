// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: a soft key's drop-down opens against the key that drops it.
//
// Qt places a button's menu from the screen's geometry and the button's global position. On
// Wayland a window knows no global position (each thinks it is at 0, 0, and a phone shell puts it
// below its top bar), so Qt's choice left the menu beside or over the key, and the shell then
// slid it into view elsewhere. The anchor is computed from the window's own coordinates instead,
// which is all a popup parented to the window (xdg_popup) is given: above the key, since the
// soft keys lie along the window's bottom edge, flush with the key's outer side, inside the
// window; below the key only where the window has no room above it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QPushButton;

namespace alvora {

// Where, in the window's coordinates, a drop-down of the given size goes for a key occupying key
// in a window of width window_width.
QPoint DropDownPosition(const QRect& key, int window_width, const QSize& menu);

// Moves the menu to that place each time it is shown for the key.
void AnchorDropDownToKey(QPushButton* key, QMenu* menu);

}  // namespace alvora
