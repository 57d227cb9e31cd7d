// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/menu_anchor.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace alvora {
namespace {

class DropDownAnchor : public QObject {
 public:
  DropDownAnchor(QPushButton* key, QMenu* menu) : QObject(menu), key_(key) {
    menu->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && key_) {
      auto* menu = static_cast<QMenu*>(watched);
      QWidget* window = key_->window();
      QRect key(key_->mapTo(window, QPoint(0, 0)), key_->size());
      QPoint place = DropDownPosition(key, window->width(), menu->size());
      // Qt turns the global position back into one relative to the parent window, which is the
      // only part of it a Wayland compositor hears of.
      menu->move(window->mapToGlobal(place));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QPushButton> key_;
};

}  // namespace

QPoint DropDownPosition(const QRect& key, int window_width, const QSize& menu) {
  // A key right of the window's middle opens leftwards from its right edge.
  bool right_side = key.center().x() > window_width / 2;
  int x = right_side ? key.right() + 1 - menu.width() : key.left();
  x = std::max(0, std::min(x, window_width - menu.width()));
  int y = key.top() - menu.height();
  if (y < 0) y = key.bottom() + 1;
  return QPoint(x, y);
}

void AnchorDropDownToKey(QPushButton* key, QMenu* menu) {
  new DropDownAnchor(key, menu);
}

}  // namespace alvora
