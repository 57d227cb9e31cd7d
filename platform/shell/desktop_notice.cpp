// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/base/error.h"
#include "platform/window/gui_application.h"

namespace {

// A null pointer becomes an empty string, so both entry points accept a null title or text.
QString FromUtf16(LPCWSTR text) {
  return text ? QString::fromUtf16(text) : QString();
}

// Shared failure path: callers return its FALSE directly. The error code is set last, so nothing
// the printing does can replace it.
BOOL Unheard(LPCWSTR title, LPCWSTR text) {
  std::fprintf(stderr, "alvora: %s: %s\n", FromUtf16(title).toUtf8().constData(),
               FromUtf16(text).toUtf8().constData());
  SetLastError(ERROR_SERVICE_NOT_ACTIVE);
  return FALSE;
}

QDBusMessage NoticeCall(LPCWSTR title, LPCWSTR text) {
  // The arguments must keep the order and D-Bus types of Notify: 0u, unsigned, replaces no earlier
  // notice, the empty list offers no actions, and -1 leaves the expiry to the service.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  // The desktop entry lets the service show the application's name and icon as installed.
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("app.alvora.alvora"));
  // Urgency 1 is normal. The cast matters because the hint must travel as a D-Bus byte, and a
  // plain int would go out as a 32-bit integer.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
  call << QStringLiteral("Alvora") << 0u << QStringLiteral("app.alvora.alvora") << FromUtf16(title)
       << FromUtf16(text) << QStringList() << hints << -1;
  return call;
}

// A notice posted and not yet answered, kept for the process's life: a handful at most.
struct PostedNotice {
  QDBusPendingCall call;
  QString title;
  QString text;
  // Set by whichever comes first, the watcher or the exit handler, so a failed notice is printed
  // once.
  bool settled;
};

std::vector<PostedNotice*>& PostedNotices() {
  // Allocated and not deleted, so the list is still valid while exit handlers run.
  static auto* list = new std::vector<PostedNotice*>();
  return *list;
}

// The watchers of posted notices are its children, so one still awaited at exit is not lost.
QObject* NoticeReceiver() {
  static auto* receiver = new QObject();
  return receiver;
}

void Settle(PostedNotice* notice) {
  if (notice->settled) return;
  notice->settled = true;
  // A timeout counts as an error here too. The poster already got TRUE, so stderr is the one place
  // left to report it.
  if (notice->call.isError()) {
    std::fprintf(stderr, "alvora: %s: %s\n", notice->title.toUtf8().constData(),
                 notice->text.toUtf8().constData());
  }
}

void AwaitPostedNotices() {
  for (PostedNotice* notice : PostedNotices()) {
    // Returns at once for a call already answered; otherwise it blocks until the reply or the
    // call's timeout.
    notice->call.waitForFinished();
    Settle(notice);
  }
}

}  // namespace

BOOL ShowDesktopNotice(LPCWSTR title, LPCWSTR text) {
  // Qt's bus connection wants the application object of the process; it also names the sender.
  alvora::EnsureGuiApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Unheard(title, text);
  QDBusMessage reply = bus.call(NoticeCall(title, text), QDBus::Block, kDesktopNoticeReplyMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return Unheard(title, text);
  return TRUE;
}

BOOL PostDesktopNotice(LPCWSTR title, LPCWSTR text) {
  alvora::EnsureGuiApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Unheard(title, text);
  // The static registers the handler once, however many notices follow. Exit handlers run in
  // reverse order, so registering after sessionBus() puts the wait ahead of the cleanup of statics
  // built by then.
  static const bool awaited_at_exit = std::atexit(AwaitPostedNotices) == 0;
  (void)awaited_at_exit;
  auto* notice = new PostedNotice{bus.asyncCall(NoticeCall(title, text), kDesktopNoticeReplyMs),
                                  FromUtf16(title), FromUtf16(text), false};
  PostedNotices().push_back(notice);
  auto* watcher = new QDBusPendingCallWatcher(notice->call, NoticeReceiver());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [notice](QDBusPendingCallWatcher* done) {
                     // Deferred, because the watcher is still emitting this signal. The notice
                     // itself must stay allocated: the list keeps its pointer for the exit
                     // handler.
                     done->deleteLater();
                     Settle(notice);
                   });
  return TRUE;
}
