// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: the widget of the class "COMBOBOX".
//
// A box with an edit field (CBS_DROPDOWN) drops its list inside its own window, as a child that
// never takes the focus: the keyboard stays in the edit field while the list is open, so typed keys
// edit the field (the list follows what was typed), the arrow keys choose an entry into the field,
// and opening or closing the list moves neither the focus nor the activation. Qt's pop-up list
// would take both, and a window manager gives them back late. Escape closes an open list and goes
// no further; closed, Escape and Enter go to the dialog as for any control. No inline completion:
// the text typed is the text read.
//
// A press anywhere else in the window ends the editing: the focus leaves the box (for the dialog,
// where what was pressed takes none) before the press does its own work. The list opens on the
// side of the box where it covers fewer of the window's controls.
//
// Up, Down, Page Up, Page Down and the wheel over the box step the choice, list open or closed.
// They reach the box's window procedure first (WM_KEYDOWN, WM_MOUSEWHEEL), so that a program that
// knows what its entries mean can step its own way; the procedure's own step is StepChoice.
//
// A box without an edit field (CBS_DROPDOWNLIST) keeps Qt's own pop-up, whose keys choose in the
// list; when it closes, the window is made active again where no window manager does it.
//
// Object names for tests and tools: "comboDropDown" (the list of a box with an edit field).
#pragma once

#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace alvora {

class ComboWidget : public QComboBox {
 public:
  ComboWidget(QWidget* parent, bool editable);
  ~ComboWidget() override;
  void showPopup() override;
  void hidePopup() override;
  // Whether the list is open, the window's own or Qt's pop-up.
  bool ListShown() const;
  // True while Qt's pop-up list has just closed and the window may be getting its activation back.
  bool Reviving() const { return reviving_; }
  // Called when the user chose an entry with the pointer or the keys (not when the program did).
  void SetChoiceHandler(std::function<void()> handler) { chosen_ = std::move(handler); }
  // The step of a key (Qt::Key_Up, Key_Down, Key_PageUp, Key_PageDown) from the entry the field
  // shows: the entry whose text the field holds, else the one the open list highlights, else from
  // before the first. False for another key.
  bool StepChoice(int key);
  // The open list highlights the current choice (after the program set it).
  void HighlightChoice();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Sees the presses of the whole application for the box (a filter apart from the box's own,
  // which Qt's box uses for its field).
  class PressWatcher : public QObject {
   public:
    explicit PressWatcher(ComboWidget* box) : QObject(box), box_(box) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    ComboWidget* box_;
  };
  void OnPress(QWidget* pressed);
  void PlaceList();
  // How many of the window's controls that take the focus an area (in the window) covers.
  int ControlsUnder(const QRect& area) const;
  void Choose(int row);
  void Highlight(int row);
  void FollowTypedText(const QString& text);
  bool PassStepKey(int key);

  static constexpr int kReviveMs = 500;
  static constexpr int kVisibleRows = 8;
  // Only with an edit field; a child of the window, which may delete it first.
  QPointer<QListView> list_;
  QTimer revive_timer_;
  bool reviving_ = false;
  int wheel_turn_ = 0;  // eighths of a degree not yet a notch (a touchpad's small turns)
  std::function<void()> chosen_;
};

}  // namespace alvora
