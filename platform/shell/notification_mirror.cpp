#include "platform/shell/notification_mirror.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QTextDocument>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace alvora {

// The signals of the notification service reach the copies through this one receiver. It
// listens to any sender: the ids it compares are the service's own, and a name's owner would
// have to be asked for, which waits.
class MirrorSignals : public QObject {
  Q_OBJECT

 public:
  static void Listen() {
    static MirrorSignals* receiver = nullptr;
    if (receiver) return;
    receiver = new MirrorSignals();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                receiver, SLOT(ActionInvoked(uint, QString)));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("NotificationClosed"), receiver,
                SLOT(NotificationClosed(uint, uint)));
  }

 public slots:
  void ActionInvoked(uint id, const QString& key) {
    if (NotificationMirror* mirror = NotificationMirror::WithId(id)) mirror->OnActionInvoked(key);
  }
  void NotificationClosed(uint id, uint reason) {
    if (NotificationMirror* mirror = NotificationMirror::WithId(id)) mirror->OnClosed(reason);
  }
};

namespace {

constexpr uint kClosedByTheUser = 2;
constexpr uchar kCritical = 2;

struct Live {
  NotificationMirror* mirror;
  uint64_t serial;
};

// The window thread's alone, like the widgets the copies follow.
std::vector<Live>& LiveMirrors() {
  static auto* list = new std::vector<Live>();
  return *list;
}
uint64_t last_serial = 0;

NotificationMirror* BySerial(uint64_t serial) {
  for (const Live& live : LiveMirrors()) {
    if (live.serial == serial) return live.mirror;
  }
  return nullptr;
}

QDBusMessage ServiceCall(const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(method));
  call.setAutoStartService(false);
  return call;
}

constexpr int kCloseReplyMs = 500;

// Withdrawals not answered yet. The alert's process ends right after its last one: the end waits
// for them (each bounded), or a resident copy would stay on the lock screen with nothing behind.
std::vector<QDBusPendingCall>& UnansweredCloses() {
  static auto* calls = new std::vector<QDBusPendingCall>();
  return *calls;
}

void AwaitCloses() {
  for (QDBusPendingCall& call : UnansweredCloses()) call.waitForFinished();
  UnansweredCloses().clear();
}

void CloseOnService(uint id) {
  if (!id) return;
  QDBusMessage call = ServiceCall("CloseNotification");
  call << id;
  auto& unanswered = UnansweredCloses();
  unanswered.erase(std::remove_if(unanswered.begin(), unanswered.end(),
                                  [](const QDBusPendingCall& c) { return c.isFinished(); }),
                   unanswered.end());
  static const bool awaited_at_exit = std::atexit(AwaitCloses) == 0;
  (void)awaited_at_exit;
  unanswered.push_back(QDBusConnection::sessionBus().asyncCall(call, kCloseReplyMs));
}

QString WithoutMnemonic(const std::u16string& text) {
  QString label;
  const QString from = QString::fromStdU16String(text);
  for (qsizetype i = 0; i < from.size(); ++i) {
    if (from[i] == QLatin1Char('&') && i + 1 < from.size()) ++i;
    label += from[i];
  }
  return label;
}

}  // namespace

std::vector<MirrorAction> MirrorActionsOf(const MenuSnapshot& menu) {
  std::vector<MirrorAction> actions;
  for (size_t key = 0; key < 2 && key < menu.items.size(); ++key) {
    const MenuSnapshot::Item& item = menu.items[key];
    if (item.separator || !item.enabled) continue;
    UINT command = item.id;
    if (item.popup) {
      command = 0;
      for (const MenuSnapshot::Item& inner : item.popup->items) {
        if (!inner.popup && !inner.separator && inner.enabled && inner.id) {
          command = inner.id;
          break;
        }
      }
    }
    if (command) actions.push_back({command, WithoutMnemonic(item.text)});
  }
  return actions;
}

QString MirrorBodyOf(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  QStringList lines;
  for (const QString& line : document.toPlainText().split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines << trimmed;
  }
  return lines.join(QLatin1Char('\n'));
}

NotificationMirror::NotificationMirror(std::vector<MirrorAction> actions, Handlers handlers)
    : actions_(std::move(actions)), handlers_(std::move(handlers)) {
  LiveMirrors().push_back({this, ++last_serial});
  MirrorSignals::Listen();
}

NotificationMirror::~NotificationMirror() {
  CloseOnService(id_);
  auto& list = LiveMirrors();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const Live& live) { return live.mirror == this; }),
             list.end());
}

NotificationMirror* NotificationMirror::WithId(uint id) {
  for (const Live& live : LiveMirrors()) {
    if (id && live.mirror->id_ == id) return live.mirror;
  }
  return nullptr;
}

void NotificationMirror::Show(const QString& summary, const QString& body) {
  wanted_ = true;
  summary_ = summary;
  body_ = body;
  if (posting_) {
    changed_ = true;
    return;
  }
  Post(id_);
}

void NotificationMirror::Withdraw() {
  wanted_ = false;
  changed_ = false;
  Close(id_);
}

void NotificationMirror::Close(uint id) {
  if (id == id_) id_ = 0;
  CloseOnService(id);
}

void NotificationMirror::Post(uint replaces) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QStringList actions;
  for (const MirrorAction& action : actions_)
    actions << QString::number(action.command) << action.label;
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCritical));
  hints.insert(QStringLiteral("resident"), true);
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("alvora"));
  QDBusMessage call = ServiceCall("Notify");
  call << QStringLiteral("Alvora") << replaces << QStringLiteral("alvora") << summary_ << body_
       << actions << hints << 0;
  posting_ = true;
  changed_ = false;
  const uint64_t serial =
      std::find_if(LiveMirrors().begin(), LiveMirrors().end(), [this](const Live& l) {
        return l.mirror == this;
      })->serial;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kMirrorReplyMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [serial](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     QDBusPendingReply<uint> reply = *done;
                     const uint id = reply.isValid() ? reply.value() : 0;
                     NotificationMirror* mirror = BySerial(serial);
                     if (!mirror) {  // the bubble went while it was posted
                       CloseOnService(id);
                       return;
                     }
                     mirror->posting_ = false;
                     if (!mirror->wanted_) {
                       CloseOnService(id);
                       return;
                     }
                     mirror->id_ = id;
                     if (mirror->changed_) mirror->Post(mirror->id_);
                   });
}

void NotificationMirror::OnActionInvoked(const QString& key) {
  for (const MirrorAction& action : actions_) {
    if (QString::number(action.command) == key) {
      if (handlers_.on_command) handlers_.on_command(action.command);
      return;
    }
  }
}

void NotificationMirror::OnClosed(uint reason) {
  id_ = 0;
  if (reason == kClosedByTheUser && wanted_ && handlers_.on_closed) handlers_.on_closed();
}

}  // namespace alvora

#include "notification_mirror.moc"
