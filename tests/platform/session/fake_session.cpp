// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's services of a session for the tests, each given by a word on the command line:
//   logind             org.freedesktop.login1 on the system bus (Manager.Inhibit)
//   screensaver        org.freedesktop.ScreenSaver (Inhibit, UnInhibit, SimulateUserActivity)
//   screensaver-proxy  org.freedesktop.ScreenSaver as GNOME's settings daemon serves it (Inhibit,
//                      UnInhibit; SimulateUserActivity answered NotSupported)
//   gnome-session      org.gnome.SessionManager (Inhibit, Uninhibit)
//   gnome-screensaver  org.gnome.ScreenSaver (SetActive, GetActive, SimulateUserActivity) as
//                      GNOME Shell answers it: SetActive(false) ends the shield, lock and all
//   gnome-no-activity  (with gnome-screensaver) SimulateUserActivity is unknown to it
//   notifications      org.freedesktop.Notifications (Notify, CloseNotification, ...)
//   stall              (with the others) answers nothing: each call waits a minute
//   locked             (with gnome-screensaver) the session is locked from the start
// Every call is written as one tab-separated line on stdout (a refused one too, with the error
// it was answered), and so is the end of a logind
// inhibitor ("logind-released" once the caller closed its descriptor). Lines on stdin make the
// notification service speak: "action ID KEY" sends ActionInvoked, "activate ID KEY TOKEN" sends
// ActivationToken and then ActionInvoked (as a server does for a click, the token first),
// "closed ID REASON" sends NotificationClosed; "lock" and "unlock" change what GNOME's screensaver
// says (unlocked at first, unless "locked") and send its ActiveChanged. tests.Sync.Sync at
// /tests/Sync answers after every call before it. It says "ready" once it owns every name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

bool stall = false;

void Say(const QStringList& fields) {
  std::printf("%s\n", qPrintable(fields.join(QLatin1Char('\t'))));
  std::fflush(stdout);
  if (stall) QThread::sleep(60);
}

}  // namespace

class Login : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode) {
    Say({QStringLiteral("logind-inhibit"), what, who, why, mode});
    int ends[2];
    if (pipe(ends) != 0) return {};
    // The caller holds the writing end; its close (or its end) reads here as the end of input.
    auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(watch, &QSocketNotifier::activated, this, [watch, fd = ends[0]] {
      char byte;
      if (read(fd, &byte, 1) > 0) return;
      watch->setEnabled(false);
      Say({QStringLiteral("logind-released")});
    });
    QDBusUnixFileDescriptor handed(ends[1]);
    close(ends[1]);
    return handed;
  }
};

class ScreenSaver : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    Say({QStringLiteral("screensaver-inhibit"), application, reason});
    return 41;
  }
  void UnInhibit(uint cookie) {
    Say({QStringLiteral("screensaver-uninhibit"), QString::number(cookie)});
  }
  void SimulateUserActivity() {
    if (!refuses) {
      Say({QStringLiteral("screensaver-activity")});
      return;
    }
    Say({QStringLiteral("screensaver-activity"), QStringLiteral("NotSupported")});
    sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                   QStringLiteral("This method is not implemented"));
  }

 public:
  static bool refuses;
};

bool ScreenSaver::refuses = false;

class SessionManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

 public slots:
  uint Inhibit(const QString& application, uint xid, const QString& reason, uint flags) {
    Say({QStringLiteral("gnome-inhibit"), application, QString::number(xid), reason,
         QString::number(flags)});
    return 42;
  }
  void Uninhibit(uint cookie) { Say({QStringLiteral("gnome-uninhibit"), QString::number(cookie)}); }
};

class GnomeScreenSaver : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

 public slots:
  // What a call that leaves the session unlocked says after its own line: "gnome-unlocked".
  void SetActive(bool active) {
    Say({QStringLiteral("gnome-set-active"),
         active ? QStringLiteral("true") : QStringLiteral("false")});
    if (!active && locked) {
      Say({QStringLiteral("gnome-unlocked")});
      SetLocked(false);
    }
  }
  bool GetActive() { return locked; }
  void SimulateUserActivity() {
    if (!lacks_activity) {
      Say({QStringLiteral("gnome-activity")});
      return;
    }
    Say({QStringLiteral("gnome-activity"), QStringLiteral("UnknownMethod")});
    sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   QStringLiteral("No such method SimulateUserActivity"));
  }

 public:
  static bool locked;
  static bool lacks_activity;
  static void SetLocked(bool now) {
    locked = now;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/gnome/ScreenSaver"),
                                                     QStringLiteral("org.gnome.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal << now;
    QDBusConnection::sessionBus().send(signal);
  }
};

bool GnomeScreenSaver::locked = false;
bool GnomeScreenSaver::lacks_activity = false;

class Notifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    const uint id = replaces ? replaces : ++last_id_;
    Say({QStringLiteral("notify"), QString::number(id), app, QString::number(replaces), icon,
         summary, body.split(QLatin1Char('\n')).join(QStringLiteral("\\n")),
         actions.join(QLatin1Char(',')),
         QStringLiteral("urgency=") +
             QString::number(hints.value(QStringLiteral("urgency")).toUInt()),
         QStringLiteral("resident=") + hints.value(QStringLiteral("resident")).toString(),
         QStringLiteral("desktop-entry=") + hints.value(QStringLiteral("desktop-entry")).toString(),
         QStringLiteral("timeout=") + QString::number(timeout)});
    return id;
  }
  void CloseNotification(uint id) {
    Say({QStringLiteral("close"), QString::number(id)});
    Signal("NotificationClosed", {id, 3u});
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

 public:
  static void Signal(const char* name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
    signal.setArguments(arguments);
    QDBusConnection::sessionBus().send(signal);
  }

 private:
  uint last_id_ = 0;
};

// Answered on the thread that answers every other call, after them: a test that has its answer
// has the answers of all it asked before.
class Syncer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "tests.Sync")

 public slots:
  void Sync() {}
};

namespace {

bool Own(QDBusConnection bus, const char* name, const char* path, QObject* object) {
  return bus.registerObject(QString::fromLatin1(path), object, QDBusConnection::ExportAllSlots) &&
         bus.registerService(QString::fromLatin1(name));
}

// "action 3 dismiss", "closed 3 2", "lock", "unlock"
void OnCommand(const std::string& line) {
  if (line == "lock" || line == "unlock") {
    GnomeScreenSaver::SetLocked(line == "lock");
    return;
  }
  char word[16] = {};
  unsigned id = 0;
  char rest[128] = {};
  char token[256] = {};
  const int words = std::sscanf(line.c_str(), "%15s %u %127s %255s", word, &id, rest, token);
  if (words < 3) return;
  if (std::strcmp(word, "activate") == 0 && words == 4) {
    Notifications::Signal("ActivationToken", {id, QString::fromUtf8(token)});
    Notifications::Signal("ActionInvoked", {id, QString::fromUtf8(rest)});
  } else if (std::strcmp(word, "action") == 0) {
    Notifications::Signal("ActionInvoked", {id, QString::fromUtf8(rest)});
  } else if (std::strcmp(word, "closed") == 0) {
    Notifications::Signal("NotificationClosed", {id, QString::fromUtf8(rest).toUInt()});
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList words;
  for (int i = 1; i < argc; ++i) words << QString::fromLatin1(argv[i]);
  stall = words.contains(QStringLiteral("stall"));
  GnomeScreenSaver::locked = words.contains(QStringLiteral("locked"));
  GnomeScreenSaver::lacks_activity = words.contains(QStringLiteral("gnome-no-activity"));
  ScreenSaver::refuses = words.contains(QStringLiteral("screensaver-proxy"));
  bool owned = true;
  if (words.contains(QStringLiteral("logind")))
    owned &= Own(QDBusConnection::systemBus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                 new Login);
  QDBusConnection session = QDBusConnection::sessionBus();
  owned &= session.registerObject(QStringLiteral("/tests/Sync"), new Syncer,
                                  QDBusConnection::ExportAllSlots);
  if (words.contains(QStringLiteral("logind")))
    owned &= QDBusConnection::systemBus().registerObject(QStringLiteral("/tests/Sync"), new Syncer,
                                                         QDBusConnection::ExportAllSlots);
  if (words.contains(QStringLiteral("screensaver")) ||
      words.contains(QStringLiteral("screensaver-proxy")))
    owned &= Own(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                 new ScreenSaver);
  if (words.contains(QStringLiteral("gnome-session")))
    owned &=
        Own(session, "org.gnome.SessionManager", "/org/gnome/SessionManager", new SessionManager);
  if (words.contains(QStringLiteral("gnome-screensaver")))
    owned &= Own(session, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", new GnomeScreenSaver);
  if (words.contains(QStringLiteral("notifications")))
    owned &= Own(session, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                 new Notifications);
  if (!owned) {
    std::printf("failed\n");
    return 1;
  }
  std::string input;
  QSocketNotifier commands(0, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
    char chunk[256];
    const ssize_t got = read(0, chunk, sizeof chunk);
    if (got <= 0) {
      commands.setEnabled(false);
      return;
    }
    input.append(chunk, static_cast<size_t>(got));
    for (size_t newline; (newline = input.find('\n')) != std::string::npos;) {
      OnCommand(input.substr(0, newline));
      input.erase(0, newline + 1);
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_session.moc"
