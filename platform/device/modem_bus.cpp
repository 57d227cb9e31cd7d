// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device/modem_bus.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <QMap>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// Asks ModemManager about its modems and sends it requests, over a D-Bus connection each Bus opens
// for itself. The connection is found again by its name at each call. ListModems yields the object
// paths that the other methods take as the modem. Calls block until the answer or the time limit;
// reading demands a complete answer of the expected types, while a request counts as accepted
// unless it was refused.
const QString kService = QStringLiteral("org.freedesktop.ModemManager1");
const QString kRoot = QStringLiteral("/org/freedesktop/ModemManager1");
const QString kModemInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem");
const QString kModem3gppInterface = QStringLiteral("org.freedesktop.ModemManager1.Modem.Modem3gpp");

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

QDBusMessage Call(const QString& connection, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  // Never start ModemManager on our behalf: where it does not run there is no modem.
  message.setAutoStartService(false);
  // Constructing a QDBusConnection from a name opens nothing: it refers to the connection Connect
  // registered under that name.
  return QDBusConnection(connection).call(message, QDBus::Block, alvora::modem::kReplyTimeoutMs);
}

// Accepted unless ModemManager answered with an error; an answer still outstanding when the
// wait ends counts as accepted.
bool Accepted(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return true;
  // Qt reports its own expired wait as an error message too, so the kind of error has to be looked
  // at. A service that is not running gives another kind and counts as a refusal.
  QDBusError::ErrorType error = QDBusError(reply).type();
  return error == QDBusError::NoReply || error == QDBusError::Timeout;
}

}  // namespace

namespace alvora::modem {

std::unique_ptr<Bus> Bus::Connect() {
  // Makes each name unique in the process. With a repeated name Qt would hand back the existing
  // connection, and the first Bus destroyed would take it from the other.
  static std::atomic<unsigned> counter{0};
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // The variable lets the whole class be pointed at another bus; when it is unset or empty, the
  // usual system socket is used.
  QString where = address && *address ? QString::fromUtf8(address)
                                      : QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
  std::string name = "alvora-line-" + std::to_string(++counter);
  QDBusConnection connection = QDBusConnection::connectToBus(where, QString::fromStdString(name));
  if (!connection.isConnected()) {
    // The name is released after a failed attempt too, as Qt keeps the entry until told otherwise.
    QDBusConnection::disconnectFromBus(QString::fromStdString(name));
    return nullptr;
  }
  return std::unique_ptr<Bus>(new Bus(std::move(name)));
}

Bus::~Bus() {
  QDBusConnection::disconnectFromBus(QString::fromStdString(name_));
}

// An empty list can mean that there is no modem, that ModemManager is not running or that the call
// failed; callers cannot tell these apart.
std::vector<std::string> Bus::ListModems() {
  std::vector<std::string> modems;
  QDBusMessage reply = Call(QString::fromStdString(name_), kRoot,
                            QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                            QStringLiteral("GetManagedObjects"), {});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return modems;
  const QVariant& first = reply.arguments().at(0);
  // Qt leaves nested containers undecoded as a QDBusArgument; the cast then unpacks them into
  // object path, interface name and properties.
  if (!first.canConvert<QDBusArgument>()) return modems;
  ObjectMap objects = qdbus_cast<ObjectMap>(first.value<QDBusArgument>());
  for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
    if (it.value().contains(kModemInterface)) modems.push_back(it.key().path().toStdString());
  }
  // Sorted as text, which gives a repeatable order but not a numeric one: a path ending in /10
  // comes before one ending in /2.
  std::sort(modems.begin(), modems.end());
  return modems;
}

// The status is written only after both values have passed their checks, so on false it is as the
// caller left it.
bool Bus::ReadStatus(const std::string& modem, Status* status) {
  QDBusMessage reply = Call(QString::fromStdString(name_), QString::fromStdString(modem),
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("GetAll"), {kModemInterface});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
  const QVariant& first = reply.arguments().at(0);
  if (!first.canConvert<QDBusArgument>()) return false;
  QVariantMap properties = qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
  QVariant state = properties.value(QStringLiteral("State"));
  QVariant power = properties.value(QStringLiteral("PowerState"));
  // State is signed and PowerState unsigned on the bus. A missing property gives an invalid
  // QVariant, which fails the same test.
  if (state.typeId() != QMetaType::Int || power.typeId() != QMetaType::UInt) return false;
  status->state = state.toInt();
  status->power = power.toUInt();
  return true;
}

// True means the request was taken, not that the modem is enabled yet; ReadStatus shows how far it
// has come.
bool Bus::Enable(const std::string& modem) {
  return Accepted(Call(QString::fromStdString(name_), QString::fromStdString(modem),
                       kModemInterface, QStringLiteral("Enable"), {QVariant(true)}));
}

// A modem that does not offer the 3GPP interface answers with an error, which makes this false.
bool Bus::RegisterAutomatic(const std::string& modem) {
  // An empty operator id asks for automatic selection.
  return Accepted(Call(QString::fromStdString(name_), QString::fromStdString(modem),
                       kModem3gppInterface, QStringLiteral("Register"), {QString()}));
}

}  // namespace alvora::modem
