// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: the desktop window that stands for the handheld's screen. It holds the
// navigation bar, the dialog's widget below it and the soft-key bar over the dialog's bottom edge,
// and turns what the desktop does to the window (resize, close, activation, F1, a new locale) into
// the dialog's messages.
//
// Widgets carry object names for tests and tools: "screenFrame" (the window), "navigationBar",
// "navigationTitle", "doneButton"; the bar's are in menu_bar.cpp.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <vector>

#include "platform/base/types.h"

class QLabel;
class QPushButton;
class QTimer;

namespace alvora {

class KeyButton;

class ScreenFrame : public QWidget {
 public:
  // The frame of the dialog, made on first need (its widget is moved into it); null when the
  // dialog is not a top-level window of this thread or has no widget.
  static ScreenFrame* For(HWND dialog, bool create);
  // The main window's frame: the first live one without an owner, else the first.
  static ScreenFrame* Main();
  // The innermost frame, the dialog that runs now (dialogs are modal, each over the one before):
  // the one whose size a dialog laying itself out asks about. Every frame follows the screen on
  // its own, so the owner's may still have the size before a rotation when its dialog asks.
  static ScreenFrame* Front();
  // The dialogs of every live frame of this thread.
  static std::vector<HWND> Dialogs();

  HWND dialog() const { return dialog_; }

  // The navigation bar's Done button: shown or not, and whether it says OK (IDOK) or Cancel.
  void SetDoneButton(bool shown, bool cancel);
  bool DoneButtonShown() const;

  // The soft-key bar over the bottom edge; null takes it away. The frame does not own the bar's
  // window, only places its widget.
  void SetMenuBar(HWND bar, QWidget* widget);
  HWND MenuBar() const { return bar_window_; }

  // The screen below the navigation bar, in the frame's client coordinates, device pixels.
  RECT VisibleDesktop() const;
  // The soft-key bar's height in device pixels, 0 without a bar.
  int MenuBarHeight() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ScreenFrame(HWND dialog, QWidget* hosted, ScreenFrame* owner);
  ~ScreenFrame() override;

  void FitNavigationBar();
  void LayOut();
  // Where the dialog's controls reach below the room the frame has (a phone turned on its side
  // with the keyboard up), the dialog is moved up under the navigation bar so that the control
  // with the focus is seen; the bars stay where they are.
  void FollowFocus();
  int Room() const;
  // The dialog's size without the scroll: what a screen reset tells of.
  QSize RoomSize() const;
  void SendHelp();
  void ScheduleLocaleNotice();
  void RestoreSize();
  void RememberSize();
  bool RemembersSize() const { return owner_.isNull() && !has_owner_; }

  HWND dialog_;
  QPointer<QWidget> hosted_;
  QPointer<ScreenFrame> owner_;
  bool has_owner_ = false;
  QWidget* navigation_ = nullptr;
  QLabel* title_ = nullptr;
  KeyButton* done_ = nullptr;
  bool done_cancel_ = false;
  HWND bar_window_ = nullptr;
  QPointer<QWidget> bar_;
  int scrolled_ = 0;     // logical pixels of the dialog above the navigation bar's bottom edge
  QSize reported_size_;  // the dialog's size the last screen reset told of
  QTimer* locale_notice_ = nullptr;
  QTimer* remember_ = nullptr;
};

}  // namespace alvora
