// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/phone_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <algorithm>

namespace alvora {

bool OnWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool PhoneSizedScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  QSize room = screen->availableGeometry().size();
  int shorter = std::min(room.width(), room.height());
  int longer = std::max(room.width(), room.height());
  return shorter > 0 && shorter <= kPhoneWidth && longer * 4 >= shorter * 5;
}

bool AlertHasOwnWindow() {
  return OnWayland() || PhoneSizedScreen();
}

}  // namespace alvora
