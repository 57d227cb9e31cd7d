// SPDX-License-Identifier: GPL-3.0-or-later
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
  // The one receiver, made on first use and kept for the process's life; the replies waited for
  // are its children, so one still awaited at exit is not lost memory.
  static MirrorSignals* Receiver() {
    static MirrorSignals* receiver = new MirrorSignals();
    return receiver;
  }

  static void Listen() {
    static bool listening = false;
    if (listening) return;
    listening = true;
    MirrorSignals* receiver = Receiver();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"),
                receiver, SLOT(ActionInvoked(uint, QString)));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("NotificationClosed"), receiver,
                SLOT(NotificationClosed(uint, uint)));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActivationToken"),
                receiver, SLOT(ActivationToken(uint, QString)));
    bus.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"),
                QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), receiver,
                SLOT(ActiveChanged(bool)));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                receiver, SLOT(ActiveChanged(bool)));
    AskLockState("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", true);
  }

 public slots:
  void ActionInvoked(uint id, const QString& key) {
    if (NotificationMirror* mirror = NotificationMirror::WithId(id)) {
      mirror->OnActionInvoked(key);
    } else {
      NotificationMirror::KeepEarly(id, key, 0);
    }
  }
  void NotificationClosed(uint id, uint reason) {
    if (NotificationMirror* mirror = NotificationMirror::WithId(id)) {
      mirror->OnClosed(reason);
    } else {
      NotificationMirror::KeepEarly(id, QString(), reason);
    }
  }
  void ActivationToken(uint id, const QString& token) { NotificationMirror::KeepToken(id, token); }
  void ActiveChanged(bool active) { NotificationMirror::OnLockState(active ? 1 : 0); }

 private:
  // GNOME's screensaver first (GNOME Shell, Phosh), then the freedesktop one; neither: unknown.
  static void AskLockState(const char* service, const char* path, bool gnome) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       gnome ? QStringLiteral("org.gnome.ScreenSaver")
                                             : QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("GetActive"));
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kMirrorReplyMs), Receiver());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [gnome](QDBusPendingCallWatcher* done) {
                       done->deleteLater();
                       QDBusPendingReply<bool> reply = *done;
                       if (reply.isValid()) {
                         NotificationMirror::OnLockState(reply.value() ? 1 : 0);
                       } else if (gnome) {
                         AskLockState("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                      false);
                       } else {
                         NotificationMirror::OnLockState(-1);
                       }
                     });
  }
};

namespace {

constexpr uint kClosedByTheUser = 2;
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
// The action of a click on the copy itself, and the waiting copy's button.
const QString kDefaultAction = QStringLiteral("default");
const QString kShowAction = QStringLiteral("show");

// The activation tokens the service sent, by the id of the copy, until the action they came
// with has used them; only the last few.
struct Token {
  uint id;
  QString token;
};
std::vector<Token>& Tokens() {
  static auto* tokens = new std::vector<Token>();
  return *tokens;
}

QString TakeToken(uint id) {
  auto& tokens = Tokens();
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (it->id != id) continue;
    QString token = it->token;
    tokens.erase(std::next(it).base());
    return token;
  }
  return QString();
}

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

// Whether the session is locked, as its screensaver says: the copy is for a locked screen, where
// the bubble cannot be seen; over an unlocked one it would only cover the windows twice. Where no
// screensaver tells, the copy is never there: a notification server places it where it likes,
// over the bubble's own lines (dunst on X), and the click that closes it there would hide the
// bubble as well, silently.
enum class LockState { kAsking, kUnknown, kLocked, kUnlocked };
LockState lock_state = LockState::kAsking;

bool IsLive(const NotificationMirror* mirror) {
  for (const Live& live : LiveMirrors()) {
    if (live.mirror == mirror) return true;
  }
  return false;
}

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

NotificationMirror::NotificationMirror(std::vector<MirrorAction> actions, Handlers handlers,
                                       bool seen_unlocked, bool waiting_seen)
    : actions_(std::move(actions)),
      handlers_(std::move(handlers)),
      seen_unlocked_(seen_unlocked),
      waiting_seen_(waiting_seen) {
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
  waiting_ = false;
  summary_ = summary;
  body_ = body;
  Update();
}

void NotificationMirror::ShowWaiting(const QString& summary, const QString& body) {
  wanted_ = true;
  waiting_ = true;
  summary_ = summary;
  body_ = body;
  Update();
}

void NotificationMirror::KeepToken(uint id, const QString& token) {
  auto& tokens = Tokens();
  if (tokens.size() >= 8) tokens.erase(tokens.begin());
  tokens.push_back({id, token});
}

void NotificationMirror::Update() {
  // A pending snooze is told wherever its copy is seen; on a locked screen it is the only trace
  // of the alarm (the alert's window cannot be seen there).
  const bool shown = wanted_ && (seen_unlocked_ || lock_state == LockState::kLocked ||
                                 (waiting_ && waiting_seen_));
  if (!shown) {
    changed_ = false;
    Close(id_);
  } else if (posting_) {
    changed_ = true;
  } else {
    Post(id_);
  }
}

void NotificationMirror::OnLockState(int locked) {
  const LockState state = locked < 0   ? LockState::kUnknown
                          : locked > 0 ? LockState::kLocked
                                       : LockState::kUnlocked;
  if (state == lock_state) return;
  lock_state = state;
  // An update may end in a handler that removes other copies: each is looked up again.
  std::vector<NotificationMirror*> mirrors;
  for (const Live& live : LiveMirrors()) mirrors.push_back(live.mirror);
  for (NotificationMirror* mirror : mirrors) {
    if (IsLive(mirror)) mirror->Update();
  }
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
  // On a lock screen a click on the copy asks to unlock: there it has only the keys.
  if (seen_unlocked_ && lock_state != LockState::kLocked) {
    actions << kDefaultAction << QStringLiteral("Show");
  }
  if (waiting_) {
    // On a lock screen "Show" would ask to unlock (Phosh lists only the soft keys' actions there).
    if (lock_state != LockState::kLocked) actions << kShowAction << QStringLiteral("Show");
    if (!actions_.empty())
      actions << QString::number(actions_.front().command) << actions_.front().label;
  } else {
    for (const MirrorAction& action : actions_)
      actions << QString::number(action.command) << action.label;
  }
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(waiting_ ? kNormal : kCritical));
  hints.insert(QStringLiteral("resident"), true);
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("app.alvora.alvora"));
  QDBusMessage call = ServiceCall("Notify");
  call << QStringLiteral("Alvora") << replaces << QStringLiteral("app.alvora.alvora") << summary_
       << body_ << actions << hints << 0;
  posting_ = true;
  changed_ = false;
  const uint64_t serial =
      std::find_if(LiveMirrors().begin(), LiveMirrors().end(), [this](const Live& l) {
        return l.mirror == this;
      })->serial;
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(call, kMirrorReplyMs), MirrorSignals::Receiver());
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
                     if (mirror->TakeEarly()) return;
                     if (mirror->changed_) mirror->Update();
                   });
}

namespace {

// What the service said of an id before its Notify's answer named it to us: an action (a key) or
// a closing (a reason). Kept only while a copy is being posted, and only the last few.
struct EarlyWord {
  uint id;
  QString key;
  uint reason;
};
std::vector<EarlyWord>& EarlyWords() {
  static auto* words = new std::vector<EarlyWord>();
  return *words;
}

}  // namespace

void NotificationMirror::KeepEarly(uint id, const QString& key, uint reason) {
  bool posting = false;
  for (const Live& live : LiveMirrors()) posting = posting || live.mirror->posting_;
  if (!posting || !id) return;
  auto& words = EarlyWords();
  if (words.size() >= 8) words.erase(words.begin());
  words.push_back({id, key, reason});
}

bool NotificationMirror::TakeEarly() {
  auto& words = EarlyWords();
  for (auto it = words.begin(); it != words.end(); ++it) {
    if (it->id != id_) continue;
    const EarlyWord word = *it;
    words.erase(it);
    // Either may remove this copy: nothing of it is touched after.
    if (word.key.isEmpty()) {
      OnClosed(word.reason);
    } else {
      OnActionInvoked(word.key);
    }
    return true;
  }
  return false;
}

void NotificationMirror::OnActionInvoked(const QString& key) {
  const QString token = TakeToken(id_);
  if (key == kDefaultAction || (waiting_ && key == kShowAction)) {
    // Qt's Wayland platform activates the window with the token it finds here, once.
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    if (handlers_.on_show) handlers_.on_show();
    return;
  }
  if (waiting_) {
    // The left soft key (Dismiss) ends the alert from the tray as well.
    if (!actions_.empty() && QString::number(actions_.front().command) == key &&
        handlers_.on_waiting_command) {
      handlers_.on_waiting_command(actions_.front().command);
    }
    return;
  }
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
