// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/phone_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <algorithm>

namespace alvora {

bool OnWayland() {
  // A prefix match, so plugin variants such as "wayland-egl" count as well.
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool PhoneSizedScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  QSize room = screen->availableGeometry().size();
  int shorter = std::min(room.width(), room.height());
  int longer = std::max(room.width(), room.height());
  if (shorter <= 0 || shorter > kPhoneWidth) return false;
  // Upright, a quarter taller than wide (the handheld's 4:3). On its side a phone is far wider
  // than high (2:1 and more), while a small desktop screen (640 x 480) is 4:3 and stays one.
  if (room.height() >= room.width()) return longer * 4 >= shorter * 5;
  return longer * 2 >= shorter * 3;
}

bool AlertHasOwnWindow() {
  return OnWayland() || PhoneSizedScreen();
}

}  // namespace alvora
