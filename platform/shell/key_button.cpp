// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/key_button.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace alvora {

KeyButton::KeyButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setFocusPolicy(Qt::TabFocus);
  choose_first_.setSingleShot(true);
  choose_first_.setInterval(0);
  connect(&choose_first_, &QTimer::timeout, this, &KeyButton::ChooseFirstEntry);
}

void KeyButton::ChooseFirstEntry() {
  QMenu* dropped = menu();
  if (!dropped || !dropped->isVisible() || dropped->activeAction()) return;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(dropped, &down);
}

void KeyButton::OpenMenuFromKeyboard() {
  QMenu* dropped = menu();
  if (!dropped || !isVisible() || !isEnabled()) return;
  // Once the menu is up (it is filled anew as it opens), its first entry is chosen as the Down
  // key chooses it: a sub-menu opens only when asked (Right, Enter), not as a pointer's would.
  choose_first_.start();
  showMenu();
}

void KeyButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    if (menu()) {
      OpenMenuFromKeyboard();
    } else {
      click();
    }
    return;
  }
  if (event->key() == Qt::Key_Space && !space_presses_) return;
  QPushButton::keyPressEvent(event);
}

void KeyButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !space_presses_) return;
  QPushButton::keyReleaseEvent(event);
}

}  // namespace alvora
