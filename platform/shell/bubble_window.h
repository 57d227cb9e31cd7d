// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: the bubble of one notification, a small always-on-top window with the
// icon, the title (and the time), the rich text and the two soft keys.
//
// The window only reports what the user does; the notification decides what follows. Widgets
// carry object names so that tests and tools can find them: "notificationBubble" (the window),
// "bubbleIcon", "bubbleTitle", "bubbleTime", "bubbleText", "bubbleClose", "softKeyLeft",
// "softKeyRight" (a drop-down where its item is a pop-up).
#pragma once

#include <functional>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "platform/base/types.h"
#include "platform/window/menu_model.h"

class QLabel;
class QMenu;
class QPushButton;

namespace alvora {

struct BubbleContent {
  QString title;
  QString html;
  QIcon icon;
  bool has_menu = false;
  MenuSnapshot menu;  // with has_menu: its first two top-level items are the soft keys
};

class BubbleWindow : public QWidget {
 public:
  // on_hide: the user hid the bubble without a command (close button, Escape, the desktop's
  // close). on_command: a soft key or one of its menu items was chosen.
  BubbleWindow(const BubbleContent& content, std::function<void()> on_hide,
               std::function<void(UINT)> on_command);

  // The time shown in the title (an empty text hides it).
  void SetTime(const QString& time);
  // Top right of the screen's free area, below the bubbles already there.
  void PlaceOnScreen(int stack_index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* MakeSoftKey(const MenuSnapshot::Item* item, const char* name);
  void ConnectCommands(QMenu* menu);

  std::function<void()> on_hide_;
  std::function<void(UINT)> on_command_;
  QLabel* time_ = nullptr;
};

}  // namespace alvora
