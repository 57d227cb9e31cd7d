// SPDX-License-Identifier: GPL-3.0-or-later
// The session bus and the accessibility bus, connected by a thread of their own while the first
// window is being made. Qt's accessibility support comes up with the first widget and, on a
// desktop that runs the accessibility bus (an X desktop names it on the root window), connects to
// both buses there and then, each connection a few exchanges with another process that a loaded
// machine may not run at once.
// Connected ahead, Qt finds them ready: it keeps one session connection per process and one
// accessibility connection by its name, whichever thread made them.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <thread>

namespace alvora {
namespace {

// The accessibility bus's address is asked of its launcher; a desktop without one answers at once.
constexpr int kAddressBoundMs = 2000;

void ConnectBoth() {
  QDBusConnection session = QDBusConnection::sessionBus();
  if (!session.isConnected()) return;
  QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
  if (address.isEmpty()) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // A session without the launcher running does not get one started for us.
    ask.setAutoStartService(false);
    const QDBusMessage reply = session.call(ask, QDBus::Block, kAddressBoundMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    address = reply.arguments().first().toString();
  }
  // The name Qt's accessibility support gives its connection: its own request then answers with
  // this one. Under another name it would merely stay unused.
  if (!address.isEmpty()) QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
}

// Waited for at exit: each exchange on the way is bounded.
struct Ahead {
  ~Ahead() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

}  // namespace

void ConnectBusesAhead() {
  static Ahead ahead;
  if (!ahead.thread.joinable()) ahead.thread = std::thread(ConnectBoth);
}

}  // namespace alvora
