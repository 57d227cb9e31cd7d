#include "platform/shell/key_button.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace alvora {

KeyButton::KeyButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setFocusPolicy(Qt::TabFocus);
}

void KeyButton::OpenMenuFromKeyboard() {
  QMenu* dropped = menu();
  if (!dropped || !isVisible() || !isEnabled()) return;
  // The first entry is chosen once the menu is up (it is filled anew as it opens).
  QTimer::singleShot(0, dropped, [dropped] {
    for (QAction* action : dropped->actions()) {
      if (!action->isSeparator() && action->isEnabled()) {
        dropped->setActiveAction(action);
        break;
      }
    }
  });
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
  QPushButton::keyPressEvent(event);
}

}  // namespace alvora
