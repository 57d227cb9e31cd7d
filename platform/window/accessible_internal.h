// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: the accessible interfaces of the window classes, and what the controls
// tell them.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/base/types.h"

namespace alvora {

// Installs the interfaces with Qt once; called when the application object is made.
void InstallAccessibleInterfaces();

// The widget now knows its window: a field is tied to the static text that labels it.
void AccessibleWindowKnown(QWidget* widget);

// The name the program gave an item of a list box (child id = index + 1), or an empty text.
QString ItemAnnotation(HWND list, int index);
// The role the program gave a window (ROLE_SYSTEM_*), or 0.
LONG RoleAnnotation(HWND window);

// An owner-drawn list's current item changed or the list gained the focus: a screen reader hears
// of the item. Does nothing while no assistive technology listens.
void AccessibleListCurrentChanged(QWidget* list);

}  // namespace alvora
