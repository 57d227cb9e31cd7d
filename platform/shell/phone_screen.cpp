// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/phone_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>

namespace alvora {

bool OnWayland() {
  // A prefix match, so plugin variants such as "wayland-egl" count as well.
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool PhoneSizedScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  QSize room = screen->availableGeometry().size();
  // Multiplying both sides keeps the ratio in whole numbers: 480 x 600 passes (2400 >= 2400), 480
  // x 599 fails (2396 < 2400).
  return room.width() > 0 && room.width() <= kPhoneWidth && room.height() * 4 >= room.width() * 5;
}

bool AlertHasOwnWindow() {
  return OnWayland() || PhoneSizedScreen();
}

}  // namespace alvora
