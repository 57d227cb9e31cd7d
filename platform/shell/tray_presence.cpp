// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/tray_presence.h"
#include "platform/base/platform_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace alvora {

TrayPresence::TrayPresence(QIcon icon, QString title, std::function<void()> on_reopen)
    : icon_(std::move(icon)), title_(std::move(title)), on_reopen_(std::move(on_reopen)) {
  // A tray icon without a picture is refused by Qt; a notification without an icon still needs
  // something to click.
  if (icon_.isNull()) icon_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

// Show's lambdas capture this and were connected without a context object, so Qt doesn't drop them
// when this object goes. They are cut first, then deletion is left to the event loop, because
// on_reopen_ may destroy this object while the button or tray icon is still emitting.
TrayPresence::~TrayPresence() {
  // Either object may be the one whose signal is being handled right now.
  if (tray_) {
    tray_->disconnect();
    tray_->hide();
    tray_->deleteLater();
  }
  if (window_) {
    for (QPushButton* button : window_->findChildren<QPushButton*>()) button->disconnect();
    window_->hide();
    window_->deleteLater();
  }
}

void TrayPresence::Show() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    if (window_) window_->hide();
    if (!tray_) {
      tray_ = new QSystemTrayIcon(icon_);
      tray_->setToolTip(title_);
      QObject::connect(
          tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons, such as a context or middle click, are ignored. Nothing may follow
            // the call here, since it can end this object's life.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
              on_reopen_();
            }
          });
    }
    tray_->show();
  } else {
    if (tray_) tray_->hide();
    if (!window_) {
      window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
      window_->setObjectName("notificationTray");
      window_->setWindowTitle(title_);
      window_->setWindowIcon(icon_);
      auto* row = new QHBoxLayout(window_);
      row->setContentsMargins(0, 0, 0, 0);
      auto* button = new QPushButton(icon_, title_, window_);
      button->setObjectName("trayButton");
      button->setToolTip(QString::fromUtf16(alvora::PlatformText(u"Show the notification again")));
      row->addWidget(button);
      QObject::connect(button, &QPushButton::clicked, [this] { on_reopen_(); });
      window_->adjustSize();
      // Placed only once, when made, and after adjustSize because the width is needed. With an
      // available area of 1920 by 1080 at 0,0 and a width of 200, x is 1919 - 200 - 12 = 1707 and
      // y is 12.
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window_->move(area.right() - window_->width() - 12, area.top() + 12);
      }
    }
    window_->show();
    window_->raise();
  }
  shown_ = true;
}

// Either may exist from an earlier Show, so both are hidden; they are kept for the next one.
void TrayPresence::Hide() {
  if (tray_) tray_->hide();
  if (window_) window_->hide();
  shown_ = false;
}

}  // namespace alvora
