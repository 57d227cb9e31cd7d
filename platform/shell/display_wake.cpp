// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/display_wake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

namespace alvora {
namespace {

QDBusMessage Call(const char* service, const char* path, const char* interface,
                  const char* method) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  call.setAutoStartService(false);
  return call;
}

constexpr int kReplyMs = 2000;

}  // namespace

bool WakeDisplay() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Desktops publish the interface at one or both of these paths; a path nobody serves only
  // earns an error reply. The first call's answer says whether the service is there at all.
  bus.send(Call("org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver",
                "SimulateUserActivity"));
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "SimulateUserActivity"),
                    kReplyMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     // ServiceUnknown, or NameHasNoOwner as the bus says it when nothing may
                     // be started for the call.
                     const QString error = done->error().name();
                     if (!done->isError() ||
                         (error != QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") &&
                          error != QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")))
                       return;
                     // GNOME Shell and Phosh: their own screensaver wakes the screen (a locked
                     // session stays locked: they ask for the credentials themselves).
                     QDBusMessage call = Call("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                              "org.gnome.ScreenSaver", "SetActive");
                     call << false;
                     QDBusConnection::sessionBus().send(call);
                   });
  return true;
}

}  // namespace alvora
