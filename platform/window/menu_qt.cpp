// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window/menu_qt.h"

#include <QAction>

namespace alvora {

// Turns a copied menu tree into Qt actions, descending into pop-ups recursively, and reads a
// chosen action's command number back from its data. Separators and sub-menus get no data here, so
// they answer command 0, as does a null action.
QString MenuText(const std::u16string& text) {
  // Qt reads "&" as the access-key marker, as the platform does.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void FillQMenu(const MenuSnapshot& menu, QMenu* target) {
  for (const MenuSnapshot::Item& item : menu.items) {
    if (item.separator) {
      target->addSeparator();
      continue;
    }
    if (item.popup) {
      QMenu* sub = target->addMenu(MenuText(item.text));
      sub->setEnabled(item.enabled);
      FillQMenu(*item.popup, sub);
      continue;
    }
    QAction* action = target->addAction(MenuText(item.text));
    action->setData(QVariant::fromValue(static_cast<unsigned int>(item.id)));
    action->setEnabled(item.enabled);
    // Qt shows a check only on a checkable action; unchecked items stay plain.
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
}

UINT CommandOfAction(const QAction* action) {
  if (!action) return 0;
  QVariant data = action->data();
  return data.isValid() ? data.value<unsigned int>() : 0;
}

}  // namespace alvora
