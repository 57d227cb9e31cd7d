// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: menus shown by Qt. Every action made for a command item carries the command
// number as its data (an unsigned int), so one QMenu::triggered connection serves all levels.
#pragma once

#include <QMenu>
#include <QString>

#include "platform/window/menu_model.h"

namespace alvora {

// Appends the items to target: texts with "&" marking the access key as on the platform,
// separators, disabled and checked states, pop-ups as sub-menus (owned by target).
void FillQMenu(const MenuSnapshot& menu, QMenu* target);

// The command of an action FillQMenu made; 0 for any other action.
UINT CommandOfAction(const QAction* action);

QString MenuText(const std::u16string& text);

}  // namespace alvora
