// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/notification.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/base/error.h"
#include "platform/base/time.h"
#include "platform/gdi/gdi_object.h"
#include "platform/locale/locale.h"
#include "platform/shell/alert_screen.h"
#include "platform/shell/bubble_window.h"
#include "platform/shell/display_wake.h"
#include "platform/shell/notification_mirror.h"
#include "platform/shell/phone_screen.h"
#include "platform/shell/tray_presence.h"
#include "platform/window/gui_application.h"
#include "platform/window/menu_model.h"
#include "platform/window/window.h"

namespace alvora {
namespace {

struct Notification {
  CLSID clsid{};
  DWORD id = 0;
  HWND sink = nullptr;
  LPARAM lparam = 0;
  DWORD flags = 0;
  DWORD duration = 0;  // seconds, 0 for no limit
  // Callbacks of the widgets name the notification by serial, never by address: a command may
  // remove it while the widget that reported the command is still on the stack.
  uint64_t serial = 0;
  bool on_screen = false;
  QPointer<BubbleWindow> bubble;
  // Where the alert has a window of its own, it stands for both the bubble and the tray.
  QPointer<AlertScreen> screen;
  std::unique_ptr<TrayPresence> tray;
  // The bubble's copy among the desktop's notifications, for a lock screen: shown while the
  // bubble is on screen.
  std::unique_ptr<NotificationMirror> mirror;
  QString title;
  QString body;
  QPointer<QTimer> duration_timer;
  QPointer<QTimer> clock_timer;  // keeps the title's time current while the bubble is up
};

// The window thread's alone, like the widgets.
std::vector<std::unique_ptr<Notification>>& Notifications() {
  static auto* list = new std::vector<std::unique_ptr<Notification>>();
  return *list;
}
uint64_t last_serial = 0;

struct Notice {
  HWND sink;
  DWORD id;
  LPARAM lparam;
  int code;
  BOOL timeout;
  POINT pt;
};

std::deque<Notice>& PendingNotices() {
  static auto* notices = new std::deque<Notice>();
  return *notices;
}
bool delivery_scheduled = false;

// Every notice reaches its sink from here, one at a time and in the order they arose. A handler
// may add or remove notifications (and so queue further notices) or run a nested loop that
// delivers the rest; each notice is taken off the queue before it is sent, so none goes twice.
void DeliverNotices() {
  delivery_scheduled = false;
  auto& pending = PendingNotices();
  while (!pending.empty()) {
    Notice notice = pending.front();
    pending.pop_front();
    NMSHN record{};
    record.hdr.hwndFrom = nullptr;
    record.hdr.idFrom = notice.id;
    record.hdr.code = static_cast<UINT>(notice.code);
    record.lParam = notice.lparam;
    if (notice.code == SHNN_SHOW) {
      record.pt = notice.pt;
    } else {
      record.fTimeout = notice.timeout;
    }
    SendMessageW(notice.sink, WM_NOTIFY, notice.id, reinterpret_cast<LPARAM>(&record));
  }
}

QEvent::Type NoticeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Carries the notices into the loop; made on the window thread and kept for the process.
class NoticeCourier : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != NoticeEventType()) return QObject::event(event);
    DeliverNotices();
    return true;
  }
};

NoticeCourier* Courier() {
  static auto* courier = new NoticeCourier();
  return courier;
}

// Notices wait for the thread's message loop (which runs Qt's), so a caller of
// SHNotificationAdd finishes what it does next before it hears that the bubble is up.
void QueueNotice(const Notification& n, int code, BOOL timeout) {
  if (!n.sink) return;
  Notice notice{n.sink, n.id, n.lparam, code, timeout, {0, 0}};
  if (code == SHNN_SHOW && n.screen) {
    notice.pt = {n.screen->x(), n.screen->y()};
  } else if (code == SHNN_SHOW && n.bubble) {
    notice.pt = {n.bubble->x(), n.bubble->y()};
  }
  PendingNotices().push_back(notice);
  if (!delivery_scheduled) {
    delivery_scheduled = true;
    QCoreApplication::postEvent(Courier(), new QEvent(NoticeEventType()));
  }
}

Notification* FindByKey(const CLSID& clsid, DWORD id) {
  for (auto& n : Notifications()) {
    if (n->id == id && std::memcmp(&n->clsid, &clsid, sizeof(CLSID)) == 0) return n.get();
  }
  return nullptr;
}

Notification* FindBySerial(uint64_t serial) {
  for (auto& n : Notifications()) {
    if (n->serial == serial) return n.get();
  }
  return nullptr;
}

QString FromWide(LPCWSTR text) {
  return text ? QString::fromUtf16(text) : QString();
}

QString LocalTimeText() {
  WCHAR text[64];
  int units = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, text, 64);
  return units > 1 ? QString::fromUtf16(text, units - 1) : QString();
}

int StackIndex(const Notification& self) {
  int index = 0;
  for (auto& n : Notifications()) {
    if (n.get() == &self) break;
    if (n->on_screen) ++index;
  }
  return index;
}

// The next tick comes just after the minute turns.
void ArmClock(Notification& n) {
  if (!(n.flags & SHNF_TITLETIME) || !n.on_screen) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  int to_next_minute = (60 - now.wSecond) * 1000 - now.wMilliseconds;
  n.clock_timer->start(std::max(to_next_minute, 0) + 20);
}

void ShowMirror(Notification& n) {
  QString summary = n.title;
  if (n.flags & SHNF_TITLETIME) summary += QStringLiteral(" \u2013 ") + LocalTimeText();
  n.mirror->Show(summary, n.body);
}

void OnClockTick(uint64_t serial) {
  Notification* n = FindBySerial(serial);
  if (!n || !n->on_screen) return;
  n->bubble->SetTime(LocalTimeText());
  ShowMirror(*n);
  ArmClock(*n);
}

// Off the screen, waiting to be reopened.
void ShowInTray(Notification& n) {
  if (n.screen) {
    n.screen->ShowWaiting();
  } else {
    n.tray->Show();
  }
}

void ShowBubble(Notification& n) {
  n.on_screen = true;
  ShowMirror(n);
  if (n.screen) {
    n.screen->ShowAlert((n.flags & SHNF_FORCEMESSAGE) != 0);
    if (n.duration) {
      n.duration_timer->start(static_cast<int>(std::min<DWORD>(n.duration, INT_MAX / 1000) * 1000));
    }
    ArmClock(n);  // the desktop's copy shows the time as well
    QueueNotice(n, SHNN_SHOW, FALSE);
    return;
  }
  n.tray->Hide();
  if (n.flags & SHNF_TITLETIME) n.bubble->SetTime(LocalTimeText());
  n.bubble->PlaceOnScreen(StackIndex(n));
  bool force = (n.flags & SHNF_FORCEMESSAGE) != 0;
  n.bubble->setAttribute(Qt::WA_ShowWithoutActivating, !force);
  n.bubble->show();
  n.bubble->raise();
  if (force) n.bubble->activateWindow();
  if (n.duration) {
    n.duration_timer->start(static_cast<int>(std::min<DWORD>(n.duration, INT_MAX / 1000) * 1000));
  }
  ArmClock(n);
  QueueNotice(n, SHNN_SHOW, FALSE);
}

void MoveToTray(Notification& n, BOOL timeout) {
  n.on_screen = false;
  n.mirror->Withdraw();
  n.duration_timer->stop();
  n.clock_timer->stop();
  n.bubble->hide();
  ShowInTray(n);
  QueueNotice(n, SHNN_DISMISS, timeout);
}

void OnUserHide(uint64_t serial) {
  Notification* n = FindBySerial(serial);
  if (n && n->on_screen) MoveToTray(*n, FALSE);
}

void OnTimeout(uint64_t serial) {
  Notification* n = FindBySerial(serial);
  if (n && n->on_screen) MoveToTray(*n, TRUE);
}

void OnReopen(uint64_t serial) {
  Notification* n = FindBySerial(serial);
  if (n && !n->on_screen) ShowBubble(*n);
}

// The copy among the desktop's notifications was clicked or its "Show" chosen: the alert comes
// up (without a ring, as from the tray) and its window forward.
void OnShowRequested(uint64_t serial) {
  Notification* n = FindBySerial(serial);
  if (!n) return;
  if (!n->on_screen) ShowBubble(*n);
  if (n->screen) {
    n->screen->BringForward();
  } else if (n->bubble) {
    n->bubble->raise();
    n->bubble->activateWindow();
  }
}

// The alert's window tells of the snooze: so does the copy, where it is seen unlocked.
void OnWaitingStatus(uint64_t serial, const QString& status) {
  Notification* n = FindBySerial(serial);
  if (!n || n->on_screen) return;
  n->mirror->ShowWaiting(n->title + QStringLiteral(" \u2013 ") + status, n->body);
}

void OnCommand(uint64_t serial, UINT command) {
  Notification* n = FindBySerial(serial);
  if (!n || !n->on_screen) return;
  // The command must not overtake a notice that arose before it.
  DeliverNotices();
  n = FindBySerial(serial);
  if (!n || !n->on_screen) return;
  // The command closes the bubble; it is off the screen while the sink handles the command (a
  // bubble the handler adds takes its place).
  n->on_screen = false;
  n->mirror->Withdraw();
  n->duration_timer->stop();
  n->clock_timer->stop();
  n->bubble->hide();
  SendMessageW(n->sink, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  // A handler that removed the notification has dismissed it already; otherwise it waits in the
  // tray now.
  n = FindBySerial(serial);
  if (n && !n->on_screen) {
    ShowInTray(*n);
    QueueNotice(*n, SHNN_DISMISS, FALSE);
  }
}

// Dismiss chosen on the copy of a notification waiting in the tray (a pending snooze, on a lock
// screen): the sink gets the command as from the soft key, the notification staying off screen.
void OnWaitingCommand(uint64_t serial, UINT command) {
  Notification* n = FindBySerial(serial);
  if (!n || n->on_screen) return;
  DeliverNotices();
  n = FindBySerial(serial);
  if (!n || n->on_screen) return;
  SendMessageW(n->sink, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool IsWindowOfThisProcess(HWND window) {
  DWORD process = 0;
  return GetWindowThreadProcessId(window, &process) != 0 && process == static_cast<DWORD>(getpid());
}

LRESULT Fail(DWORD error) {
  SetLastError(error);
  return static_cast<LRESULT>(error);
}

}  // namespace
}  // namespace alvora

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
  using namespace alvora;
  if (!data || data->cbStruct < sizeof(SHNOTIFICATIONDATA)) return Fail(ERROR_INVALID_PARAMETER);
  if (!EnsureGuiApplication() || !OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  // Notices carry a pointer, so the sink must be a window of this process.
  if (data->hwndSink && !IsWindowOfThisProcess(data->hwndSink)) {
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  if (FindByKey(data->clsid, data->dwID)) return Fail(ERROR_ALREADY_EXISTS);

  BubbleContent content;
  content.title = FromWide(data->pszTitle);
  content.html = FromWide(data->pszHTML);
  content.icon = IconToQIcon(data->hicon);
  if (data->grfFlags & SHNF_HASMENU) {
    if (!SnapshotMenu(data->skm.hMenu, &content.menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
    content.has_menu = true;
  }

  auto n = std::make_unique<Notification>();
  n->clsid = data->clsid;
  n->id = data->dwID;
  n->sink = data->hwndSink;
  n->lparam = data->lParam;
  n->flags = data->grfFlags;
  n->duration = data->csDuration == 0xFFFFFFFFu ? 0 : data->csDuration;
  uint64_t serial = n->serial = ++last_serial;
  n->bubble = new BubbleWindow(
      content, [serial] { OnUserHide(serial); },
      [serial](UINT command) { OnCommand(serial, command); });
  n->tray =
      std::make_unique<TrayPresence>(content.icon, content.title, [serial] { OnReopen(serial); });
  n->clock_timer = new QTimer(n->bubble);
  n->clock_timer->setSingleShot(true);
  n->clock_timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(n->clock_timer, &QTimer::timeout, n->clock_timer,
                   [serial] { OnClockTick(serial); });
  n->duration_timer = new QTimer(n->bubble);
  n->duration_timer->setSingleShot(true);
  QObject::connect(n->duration_timer, &QTimer::timeout, n->duration_timer,
                   [serial] { OnTimeout(serial); });

  if (AlertHasOwnWindow()) {
    AlertScreen::Handlers handlers;
    handlers.on_hide = [serial] { OnUserHide(serial); };
    handlers.on_command = [serial](UINT command) { OnCommand(serial, command); };
    handlers.on_reopen = [serial] { OnReopen(serial); };
    handlers.on_status = [serial](const QString& status) { OnWaitingStatus(serial, status); };
    n->screen = AlertScreen::Claim(n->sink, serial, content, std::move(handlers));
  }

  NotificationMirror::Handlers mirrored;
  mirrored.on_command = [serial](UINT command) { OnCommand(serial, command); };
  mirrored.on_closed = [serial] { OnUserHide(serial); };
  mirrored.on_show = [serial] { OnShowRequested(serial); };
  mirrored.on_waiting_command = [serial](UINT command) { OnWaitingCommand(serial, command); };
  // On a Wayland desktop the alert's window cannot come forward by itself, over the window the
  // user works in: the desktop's copy of the ring is what is seen there, unlocked too. A phone
  // shell shows a copy as a banner over the top of the alert's window, which fills the screen and
  // tells of the snooze itself: there the copy, of the ring or of the snooze, is the lock
  // screen's only.
  n->mirror = std::make_unique<NotificationMirror>(
      content.has_menu ? MirrorActionsOf(content.menu) : std::vector<MirrorAction>(),
      std::move(mirrored), OnWayland() && !PhoneSizedScreen(), false);
  n->title = content.title;
  n->body = MirrorBodyOf(content.html);

  Notification& added = *n;
  Notifications().push_back(std::move(n));
  if ((data->grfFlags & SHNF_STRAIGHTTOTRAY) || data->npPriority == SHNP_ICONIC) {
    ShowInTray(added);
  } else {
    if (data->grfFlags & SHNF_DISPLAYON) WakeDisplay();
    ShowBubble(added);
  }
  return ERROR_SUCCESS;
}

LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id) {
  using namespace alvora;
  if (!clsid) return Fail(ERROR_INVALID_PARAMETER);
  if (!OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  auto& list = Notifications();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& n) {
    return n->id == id && std::memcmp(&n->clsid, clsid, sizeof(CLSID)) == 0;
  });
  if (it == list.end()) return Fail(ERROR_NOT_FOUND);
  std::unique_ptr<Notification> gone = std::move(*it);
  list.erase(it);
  // The widgets may be the ones whose signal led here: they go once control is back in the loop.
  if (gone->bubble) {
    gone->bubble->hide();
    gone->bubble->deleteLater();
  }
  gone->tray.reset();
  gone->mirror.reset();
  if (gone->screen) gone->screen->Release(gone->serial);
  QueueNotice(*gone, SHNN_DISMISS, FALSE);
  return ERROR_SUCCESS;
}
