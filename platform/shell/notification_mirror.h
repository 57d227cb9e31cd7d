// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: a bubble's copy among the desktop's notifications
// (org.freedesktop.Notifications on the session bus), so that a lock screen that shows
// notifications (Phosh, GNOME) shows the bubble and offers its soft keys while the session is
// locked and the bubble itself cannot be seen.
//
// The copy is urgent (critical), resident and never expires; it names the application's icon and
// desktop entry. Its actions are the bubble's two soft keys: a key whose item is a command gives
// that command, a key whose item is a pop-up the first command directly in that pop-up (its
// plain choice, such as the snooze's "Default"). The copy follows the bubble: there while the
// bubble is on screen and the session's screensaver says it is locked (org.gnome.ScreenSaver,
// else org.freedesktop.ScreenSaver, GetActive and ActiveChanged), withdrawn when the bubble
// leaves or goes or the session is unlocked. Where no screensaver tells, there is no copy: the
// bubble is what is seen, and a notification server would put the copy over it.
//
// Where a window cannot bring itself forward (Wayland), the copy is also what makes a ring seen
// over the window in front, so it is there whenever the bubble is on screen, locked or not; and
// while the notification waits in the tray after a snooze, a plain (not urgent) copy tells of
// the snooze as the alert's window does, with a "Show" action and Dismiss; that copy is also
// what a locked screen shows of a pending snooze, and a phone's list of notifications. Either copy
// is the notification's only one. On an unlocked screen a click on the copy (its default action)
// and "Show" bring the alert's window forward with the activation token the service sent with the
// action (ActivationToken, before ActionInvoked). Nothing is waited for: the service's answers come
// through the thread's message loop, and a service that does not answer within kMirrorReplyMs has
// no copy.
#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "platform/base/types.h"
#include "platform/window/menu_model.h"

namespace alvora {

constexpr int kMirrorReplyMs = 2000;

struct MirrorAction {
  UINT command = 0;
  QString label;
};

// The actions of the soft keys of menu (left, then right), without those that give no command.
std::vector<MirrorAction> MirrorActionsOf(const MenuSnapshot& menu);

// The bubble's rich text as the plain lines a notification body shows.
QString MirrorBodyOf(const QString& html);

class NotificationMirror {
 public:
  struct Handlers {
    std::function<void(UINT)> on_command;  // an action chosen on the desktop
    std::function<void()> on_closed;       // the user closed the copy there
    // The copy was clicked, or its "Show" chosen: the alert's window is to come forward (the
    // service's activation token, if it sent one, is where the window system reads it).
    std::function<void()> on_show;
    // The waiting copy's Dismiss (the left soft key's command), chosen while the notification
    // waits in the tray.
    std::function<void(UINT)> on_waiting_command;
  };
  // seen_unlocked: the copy is there whatever the lock says (see above). waiting_seen: the plain
  // copy of a snooze is there whatever the lock says (a phone, whose alert window tells of the
  // snooze only while unlocked); with seen_unlocked it is anyway, and on a locked screen always.
  NotificationMirror(std::vector<MirrorAction> actions, Handlers handlers,
                     bool seen_unlocked = false, bool waiting_seen = false);
  ~NotificationMirror();  // withdraws the copy
  NotificationMirror(const NotificationMirror&) = delete;
  NotificationMirror& operator=(const NotificationMirror&) = delete;

  // Posts the copy, or replaces the one posted.
  void Show(const QString& summary, const QString& body);
  // The notification waits in the tray: a plain copy that says so (with "Show" where it is seen
  // unlocked, and the left soft key, Dismiss) takes the place of the urgent one where it is
  // seen: on a locked screen, and wherever seen_unlocked or waiting_seen; elsewhere the copy is
  // withdrawn.
  void ShowWaiting(const QString& summary, const QString& body);
  // Withdraws the copy (also one whose posting is still unanswered).
  void Withdraw();

  // For the signals of the service: the copy they name, or null.
  static NotificationMirror* WithId(uint id);
  // The session's screensaver says it is locked (1) or not (0), or no screensaver tells (-1).
  static void OnLockState(int locked);
  void OnActionInvoked(const QString& key);
  void OnClosed(uint reason);
  // A signal for an id not known yet, which may be the answer still awaited.
  static void KeepEarly(uint id, const QString& key, uint reason);
  // The token the service will hand the action it sends next for id.
  static void KeepToken(uint id, const QString& token);

 private:
  bool TakeEarly();  // acts on what was said of id_ before it was known; true when it did
  void Update();     // posts, replaces or withdraws the copy as wanted_ and the lock say
  void Post(uint replaces);
  void Close(uint id);

  std::vector<MirrorAction> actions_;
  Handlers handlers_;
  uint id_ = 0;           // the service's id of the copy shown, 0 for none
  bool posting_ = false;  // a Notify is unanswered
  bool wanted_ = false;   // the copy should be shown
  bool waiting_ = false;  // the copy wanted is the plain one of a notification in the tray
  bool seen_unlocked_ = false;
  bool waiting_seen_ = false;
  bool changed_ = false;  // the text changed while a Notify was unanswered
  QString summary_;
  QString body_;
};

}  // namespace alvora
