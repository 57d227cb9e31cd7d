// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the widget of a top-level window placed inside a top-level widget of
// another part of the platform (the shell's screen frame holds a full-screen dialog's widget
// between its navigation bar and its soft keys).
#pragma once

class QWidget;

namespace alvora {

// From then on, showing, hiding, minimising, maximising, raising, enabling and destroying the
// window act on the widget's window (the host), and the window's rectangle is its place in the
// host. The host places the widget and deletes it with itself; destroying the window hides the
// host and deletes it later.
void MarkHosted(QWidget* widget);
bool IsHosted(const QWidget* widget);

}  // namespace alvora
