// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

#include "platform/base/error.h"
#include "platform/window/gui_application.h"

namespace {

QString FromUtf16(LPCWSTR text) {
  return text ? QString::fromUtf16(text) : QString();
}

BOOL Unheard(LPCWSTR title, LPCWSTR text) {
  std::fprintf(stderr, "alvora: %s: %s\n", FromUtf16(title).toUtf8().constData(),
               FromUtf16(text).toUtf8().constData());
  SetLastError(ERROR_SERVICE_NOT_ACTIVE);
  return FALSE;
}

}  // namespace

BOOL ShowDesktopNotice(LPCWSTR title, LPCWSTR text) {
  // Qt's bus connection wants the application object of the process; it also names the sender.
  alvora::EnsureGuiApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Unheard(title, text);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  // The desktop entry lets the service show the application's name and icon as installed.
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("alvora"));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
  call << QStringLiteral("Alvora") << 0u << QStringLiteral("alvora") << FromUtf16(title)
       << FromUtf16(text) << QStringList() << hints << -1;
  QDBusMessage reply = bus.call(call, QDBus::Block, kDesktopNoticeReplyMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return Unheard(title, text);
  return TRUE;
}
