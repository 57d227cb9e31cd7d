// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for feedbackd on a private bus: answers TriggerFeedback with an event id and logs
// each request to a file.
//   fake-feedbackd BUS_ADDRESS LOG_FILE
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

namespace {

// Offers a feedback service on the bus named on the command line, taking each call as a raw
// message, logging it as one line and answering the two requests it knows. main registers the
// object before the service name and logs "ready" last, so whoever waits for that line can call at
// once. Exit codes 2 to 5 tell which step of the start failed.
constexpr uint kEventId = 7;

class FakeFeedbackd : public QDBusVirtualObject {
 public:
  explicit FakeFeedbackd(const QString& log) : log_(log) {
    // Append keeps the lines that are already in the log.
    log_.open(QIODevice::Append | QIODevice::Text);
  }

  void Log(const QString& line) {
    log_.write((line + QLatin1Char('\n')).toUtf8());
    // The log is read while this process still runs, so no line may stay in the buffer.
    log_.flush();
  }

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QVariantList in = message.arguments();
    // Matched by member name and argument count; the interface is not looked at.
    if (message.member() == QLatin1String("TriggerFeedback") && in.size() == 4) {
      // A nested map arrives still packed as a D-Bus argument and needs the cast before its keys
      // can be read.
      const QVariantMap hints = qdbus_cast<QVariantMap>(in[2]);
      Log(QStringLiteral("TriggerFeedback %1 %2 profile=%3 timeout=%4")
              .arg(in[0].toString(), in[1].toString(),
                   hints.value(QStringLiteral("profile")).toString(), in[3].toString()));
      // The id is the same for each event, so a caller that hands it back is logged as
      // "EndFeedback 7".
      connection.send(message.createReply(QVariant::fromValue(kEventId)));
      return true;
    }
    if (message.member() == QLatin1String("EndFeedback") && in.size() == 1) {
      Log(QStringLiteral("EndFeedback %1").arg(in[0].toUInt()));
      connection.send(message.createReply());
      return true;
    }
    Log(QStringLiteral("unexpected %1").arg(message.member()));
    // The call counts as unhandled, but its name is in the log, where a comparison of all lines
    // will catch it.
    return false;
  }

 private:
  QFile log_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) return 2;
  FakeFeedbackd feedbackd(args[2]);
  QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("fake"));
  if (!bus.isConnected()) return 3;
  if (!bus.registerVirtualObject(QStringLiteral("/org/sigxcpu/Feedback"), &feedbackd)) return 4;
  if (!bus.registerService(QStringLiteral("org.sigxcpu.Feedback"))) return 5;
  feedbackd.Log(QStringLiteral("ready"));
  return app.exec();
}
