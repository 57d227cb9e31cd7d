#include "platform/shell/display_wake.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace alvora {

bool WakeDisplay() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Desktops publish the interface at one or both of these paths; a path nobody serves only
  // earns an error reply, which nobody waits for.
  bool sent = false;
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(path),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
    call.setAutoStartService(false);
    sent = bus.send(call) || sent;
  }
  return sent;
}

}  // namespace alvora
