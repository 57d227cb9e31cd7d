// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: the alert as one window made for a phone, where a bubble in a corner
// cannot be had (Wayland places windows itself) or would be lost on a narrow screen.
//
// The window stands for every notification of one sink in turn. It shows the current time and
// the notification's text large, with the two soft keys as large touch targets along the bottom;
// while the notification waits in the tray it stays up and says so ("Snoozed until 7:05" when its
// sink set a timer for that, else only the time and text), with one key "Show" that brings the
// notification back. It never goes away and comes back between a removal and the next addition
// of its sink: a phone shell drops the user into its overview when an app's only window goes,
// and a swap of toplevels is exactly that.
//
// Object names: "alertScreen" (the window), "alertClock", "alertText", "alertStatus",
// "softKeyLeft", "softKeyRight" and "alertShow".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <QPointer>
#include <QWidget>

#include "platform/base/types.h"
#include "platform/shell/bubble_window.h"

class QLabel;
class QPushButton;
class QMenu;
class QTimer;

namespace alvora {

class AlertScreen : public QWidget {
 public:
  struct Handlers {
    std::function<void()> on_hide;         // Escape or the shell's close while shown
    std::function<void(UINT)> on_command;  // a soft key or a menu item
    std::function<void()> on_reopen;       // "Show" while waiting
    // The status line as it is told while waiting ("Snoozed until 7:05"), once it is known.
    std::function<void(const QString&)> on_status;
  };

  // The window of the sink's notifications, made on first need; a window the sink's last
  // notification left is taken over before it goes.
  // serial names the notification that claims it.
  static AlertScreen* Claim(HWND sink, uint64_t serial, const BubbleContent& content,
                            Handlers handlers);
  // The notification is gone: if it was the last to claim the window, the window closes once
  // control is back in the loop, unless a new notification of the sink claims it first.
  void Release(uint64_t serial);

  // The notification on screen; take_focus raises and activates the window.
  void ShowAlert(bool take_focus);
  // The notification in the tray. The status line tells of the timer the sink set since the
  // notification was last brought up (a snooze), once the sink has handled what led here.
  void ShowWaiting();
  // Raises and activates the window as it is (with the activation token the caller put where
  // the window system reads it).
  void BringForward();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  AlertScreen(HWND sink);
  ~AlertScreen() override;

  void SetContent(const BubbleContent& content);
  QPushButton* MakeKey(const char* name);
  void FillKey(QPushButton* key, const MenuSnapshot::Item* item);
  void ConnectCommands(QMenu* menu);
  void ShowWindow(bool take_focus);
  void UpdateStatus();
  void TickClock();

  HWND sink_;
  Handlers handlers_;
  bool waiting_ = false;
  bool low_room_ = false;  // the time drawn smaller, for a screen turned on its side
  uint64_t claimant_ = 0;
  bool released_ = false;
  // The sink's timers set since then tell how long the notification waits in the tray.
  std::chrono::steady_clock::time_point armed_since_;
  QLabel* clock_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* left_ = nullptr;
  QPushButton* right_ = nullptr;
  QPushButton* show_ = nullptr;
  QTimer* clock_timer_ = nullptr;
  QTimer* status_timer_ = nullptr;
  QTimer* release_timer_ = nullptr;
};

}  // namespace alvora
