// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: the buttons of the navigation and soft-key bars. They take the focus
// from Tab but not from a click, so a pointer user's focus stays in the dialog; Enter presses one
// that has the focus, as Space does, and opens its menu if it drops one. A key whose press ends the
// program takes no Space (SetSpacePresses): a Space meant for a box must not end it.
#pragma once

#include <QPushButton>
#include <QTimer>

namespace alvora {

class KeyButton : public QPushButton {
 public:
  explicit KeyButton(QWidget* parent);
  // Opens the key's menu with its first entry chosen, as a menu opened from the keyboard does.
  void OpenMenuFromKeyboard();
  void SetSpacePresses(bool presses) { space_presses_ = presses; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void ChooseFirstEntry();
  // Runs once the menu is up, inside its own loop.
  QTimer choose_first_;
  bool space_presses_ = true;
};

}  // namespace alvora
