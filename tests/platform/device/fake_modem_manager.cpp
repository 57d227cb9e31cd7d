// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for ModemManager on a private bus: one modem whose State and PowerState the test
// chooses, answering the requests the line calls make and logging each to a file.
//   fake-modem-manager BUS_ADDRESS LOG_FILE STATE POWER [refuse-enable] [refuse-register]
//                      [hold-enable] [no-modem]
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <cstdio>

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

// Plays a modem service with at most one modem, handling raw D-Bus messages by path and member.
// The state and power given on the command line are what Properties reports, until an Enable call
// changes them. The trailing options turn answers into refusals, silence or an empty object list.
// main registers the map types, then the object, then the service name, and logs "ready" once
// calls can be served.
const QString kRoot = QStringLiteral("/org/freedesktop/ModemManager1");
// Built from kRoot, which therefore has to be defined above it: globals of one file are
// initialised in order.
const QString kModemPath = kRoot + QStringLiteral("/Modem/0");
const QString kModem = QStringLiteral("org.freedesktop.ModemManager1.Modem");
const QString kModem3gpp = QStringLiteral("org.freedesktop.ModemManager1.Modem.Modem3gpp");

class FakeModemManager : public QDBusVirtualObject {
 public:
  FakeModemManager(const QString& log, int state, uint power, const QStringList& options)
      : log_(log), state_(state), power_(power), options_(options) {
    log_.open(QIODevice::Append | QIODevice::Text);
  }

  void Log(const QString& line) {
    log_.write((line + QLatin1Char('\n')).toUtf8());
    // Flushed line by line, since a test reads the log while this process is running.
    log_.flush();
  }

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    QVariantList in = message.arguments();
    // The object list is asked of the root, so it is handled before the check that lets only the
    // modem's path through.
    if (member == QLatin1String("GetManagedObjects") && message.path() == kRoot) {
      Log(member);
      ObjectMap objects;
      // With "no-modem" the reply is an empty map, which is still a proper answer and not an
      // error.
      if (!options_.contains(QLatin1String("no-modem")))
        objects[QDBusObjectPath(kModemPath)][kModem] = Properties();
      connection.send(message.createReply(QVariant::fromValue(objects)));
      return true;
    }
    // The object is registered for the whole subtree, so calls to other paths below the root
    // arrive here too.
    if (message.path() != kModemPath) return false;
    if (member == QLatin1String("GetAll") && !in.isEmpty() && in[0].toString() == kModem) {
      Log(member);
      connection.send(message.createReply(Properties()));
      return true;
    }
    if (member == QLatin1String("Enable") && message.interface() == kModem) {
      // value(0) gives an invalid variant when the argument is absent, which is logged as false.
      Log(QStringLiteral("Enable %1").arg(in.value(0).toBool() ? "true" : "false"));
      // A refusal leaves state_ and power_ alone. If both options are given, this one wins over
      // "hold-enable".
      if (options_.contains(QLatin1String("refuse-enable"))) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.ModemManager1.Error.Core.Unauthorized"),
            QStringLiteral("not allowed")));
      } else if (options_.contains(QLatin1String("hold-enable"))) {
        state_ = 5;  // enabling, and the answer never comes
        // Tells Qt that the reply comes later, so it sends none of its own.
        message.setDelayedReply(true);
      } else {
        // These are the values line_test.cpp calls kEnabled and kPowerOn. No change signal is
        // sent, so a client sees them only when it reads the properties again.
        state_ = 6;
        power_ = 3;
        connection.send(message.createReply());
      }
      return true;
    }
    if (member == QLatin1String("Register") && message.interface() == kModem3gpp) {
      // The quotes make an empty operator visible: it is logged as Register ''.
      Log(QStringLiteral("Register '%1'").arg(in.value(0).toString()));
      if (options_.contains(QLatin1String("refuse-register"))) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.ModemManager1.Error.Core.WrongState"),
            QStringLiteral("not now")));
      } else {
        connection.send(message.createReply());
      }
      return true;
    }
    return false;
  }

 private:
  QVariantMap Properties() const {
    // The explicit types fix the D-Bus signatures: State is signed and PowerState unsigned.
    return {{QStringLiteral("State"), QVariant::fromValue<int>(state_)},
            {QStringLiteral("PowerState"), QVariant::fromValue<uint>(power_)}};
  }

  QFile log_;
  int state_;
  uint power_;
  QStringList options_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList args = application.arguments();
  // The program name and four required arguments; the options after them may be absent.
  if (args.size() < 5) return 2;
  // Without these registrations Qt cannot marshal the nested maps of the GetManagedObjects reply.
  qDBusRegisterMetaType<InterfaceMap>();
  qDBusRegisterMetaType<ObjectMap>();
  QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("fake"));
  if (!bus.isConnected()) return 3;
  FakeModemManager manager(args[2], args[3].toInt(), args[4].toUInt(), args.mid(5));
  // SubPath lets one object answer for both the root and the modem below it.
  if (!bus.registerVirtualObject(kRoot, &manager, QDBusConnection::SubPath)) return 4;
  if (!bus.registerService(QStringLiteral("org.freedesktop.ModemManager1"))) return 5;
  manager.Log(QStringLiteral("ready"));
  return application.exec();
}
