// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: what stands for a notification while its bubble is hidden. Where the
// desktop has a tray it is a tray icon; elsewhere (no tray, the offscreen platform) a small
// always-on-top window "notificationTray" holding one button "trayButton" with the icon and the
// title. Activating either asks for the bubble back.
#pragma once

#include <functional>

#include <QIcon>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace alvora {

class TrayPresence {
 public:
  TrayPresence(QIcon icon, QString title, std::function<void()> on_reopen);
  ~TrayPresence();
  TrayPresence(const TrayPresence&) = delete;
  TrayPresence& operator=(const TrayPresence&) = delete;

  // Whether a tray is available is asked anew each time: a panel may come and go.
  void Show();
  void Hide();
  bool IsShown() const { return shown_; }

 private:
  QIcon icon_;
  QString title_;
  std::function<void()> on_reopen_;
  QPointer<QSystemTrayIcon> tray_;
  QPointer<QWidget> window_;
  bool shown_ = false;
};

}  // namespace alvora
