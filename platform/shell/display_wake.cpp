// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/display_wake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include <cstddef>
#include <iterator>

namespace alvora {
namespace {

// The screensavers asked, in this order, until one takes the call. Only SimulateUserActivity is
// ever sent: it unblanks and resets the idle time, and a locker that honours it shows its own
// prompt, never the desktop. SetActive(false) is never sent, on any desktop: GNOME Shell takes
// it as the end of its shield, the lock included, and shows the desktop without the password.
struct Saver {
  const char* service;
  const char* path;
  const char* interface;
};
constexpr Saver kSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

constexpr int kReplyMs = 2000;

QDBusMessage Call(const char* service, const char* path, const char* interface) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
      QStringLiteral("SimulateUserActivity"));
  call.setAutoStartService(false);
  return call;
}

// Any error moves on to the next screensaver: none there (ServiceUnknown, NameHasNoOwner), one
// that refuses (GNOME's settings daemon answers NotSupported for the freedesktop name), or one
// without the method. Where none takes it, the screen is left to the alert's notification, which
// lock screens show and wake for.
void Ask(size_t which) {
  if (which >= std::size(kSavers)) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const Saver& saver = kSavers[which];
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(Call(saver.service, saver.path, saver.interface), kReplyMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [which](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (done->isError()) Ask(which + 1);
                   });
}

}  // namespace

bool WakeDisplay() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Some desktops publish the freedesktop interface at this short path as well; a path nobody
  // serves only earns an error reply, so it is sent without waiting for one.
  bus.send(Call("org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"));
  Ask(0);
  return true;
}

}  // namespace alvora
