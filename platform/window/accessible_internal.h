// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: the accessible interfaces of the window classes, and what the controls
// tell them.
#pragma once

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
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

// An edit field's interface, whose text runs a screen reader reads whole (accessible_text.cpp).
QAccessibleInterface* MakeLineEditAccessible(QLineEdit* edit);
// The text of a drop-down list that is not editable: its current item. The caller owns it.
QAccessibleTextInterface* MakeDropDownText(QComboBox* combo);
// The drop-down list's current item changed: a listening screen reader hears the new one.
void AccessibleDropDownChanged(QComboBox* combo);

// The window is being destroyed: it leaves the accessible tree at once, not when Qt gets round to
// deleting its widget.
void AccessibleWidgetDestroyed(QWidget* widget);

}  // namespace alvora
