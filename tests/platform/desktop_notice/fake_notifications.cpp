// SPDX-License-Identifier: GPL-3.0-or-later
// A notification service for the tests: owns org.freedesktop.Notifications on the session bus
// and prints each Notify call as one tab-separated line (app, icon, summary, body, desktop-entry).
// With "stall" it never answers. It says "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <cstdio>
#include <cstring>

class Notifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit Notifications(bool stall) : stall_(stall) {}

 public slots:
  uint Notify(const QString& app, uint /*replaces*/, const QString& icon, const QString& summary,
              const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
              int /*timeout*/) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", qPrintable(app), qPrintable(icon), qPrintable(summary),
                qPrintable(body),
                qPrintable(hints.value(QStringLiteral("desktop-entry")).toString()));
    std::fflush(stdout);
    if (stall_) QThread::sleep(60);
    return 7;
  }

 private:
  bool stall_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Notifications service(argc > 1 && std::strcmp(argv[1], "stall") == 0);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::printf("failed\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_notifications.moc"
