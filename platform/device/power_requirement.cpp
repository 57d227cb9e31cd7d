// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device/power_requirement.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/text.h"

namespace {

const QString kWho = QStringLiteral("Alvora");
const QString kWhy = QStringLiteral("An alarm is ringing");
constexpr uint kGnomeInhibitIdle = 8;

enum class IdleBy { kNobody, kFreedesktop, kGnome };

struct Requirement {
  bool released = false;
  int pending = 0;                     // requests whose answer has not come yet
  QDBusUnixFileDescriptor sleep_lock;  // logind's inhibitor: held while it is open
  IdleBy idle_by = IdleBy::kNobody;
  uint idle_cookie = 0;
};

// The window thread's alone, like the message loop that hears the answers.
std::vector<std::unique_ptr<Requirement>>& Requirements() {
  static auto* list = new std::vector<std::unique_ptr<Requirement>>();
  return *list;
}

Requirement* Find(HANDLE handle) {
  for (auto& r : Requirements()) {
    if (r.get() == handle && !r->released) return r.get();
  }
  return nullptr;
}

void ForgetIfDone(Requirement* r) {
  if (!r->released || r->pending > 0) return;
  auto& list = Requirements();
  list.erase(std::remove_if(list.begin(), list.end(), [r](const auto& e) { return e.get() == r; }),
             list.end());
}

QDBusMessage Call(const char* service, const char* path, const char* interface,
                  const char* method) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  // Nothing is started for this: a service that is not there has nothing to inhibit.
  call.setAutoStartService(false);
  return call;
}

void GiveUp(Requirement* r) {
  r->sleep_lock = QDBusUnixFileDescriptor();  // logind lets go once its descriptor is closed
  if (r->idle_by == IdleBy::kFreedesktop) {
    QDBusMessage call = Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                             "org.freedesktop.ScreenSaver", "UnInhibit");
    call << r->idle_cookie;
    QDBusConnection::sessionBus().send(call);
  } else if (r->idle_by == IdleBy::kGnome) {
    QDBusMessage call = Call("org.gnome.SessionManager", "/org/gnome/SessionManager",
                             "org.gnome.SessionManager", "Uninhibit");
    call << r->idle_cookie;
    QDBusConnection::sessionBus().send(call);
  }
  r->idle_by = IdleBy::kNobody;
}

// Sends the call; its answer, or its failure after the bound, goes to answered. What comes for a
// requirement released meanwhile is given up at once.
template <class Answered>
void Ask(const QDBusConnection& bus, const QDBusMessage& call, Requirement* r, Answered answered) {
  ++r->pending;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPowerRequestReplyMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [r, answered](QDBusPendingCallWatcher* done) {
                     --r->pending;
                     answered(*done);
                     // The answer holds its own copy of a descriptor it carries, and the watcher
                     // goes only when the loop comes round to it: the answer goes now, so that
                     // the inhibitor's end is the release alone.
                     static_cast<QDBusPendingCall&>(*done) =
                         QDBusPendingCall::fromCompletedCall(QDBusMessage());
                     done->deleteLater();
                     if (r->released) GiveUp(r);
                     ForgetIfDone(r);
                   });
}

void InhibitSleep(Requirement* r) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() ||
      !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
    return;
  QDBusMessage call = Call("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit");
  call << QStringLiteral("idle:sleep") << kWho << kWhy << QStringLiteral("block");
  Ask(bus, call, r, [r](const QDBusPendingCall& done) {
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = done;
    if (reply.isValid() && reply.value().isValid()) r->sleep_lock = reply.value();
  });
}

// GNOME (and Phosh) have no org.freedesktop.ScreenSaver; their session manager takes it.
void InhibitIdleThroughGnome(Requirement* r) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage call = Call("org.gnome.SessionManager", "/org/gnome/SessionManager",
                           "org.gnome.SessionManager", "Inhibit");
  call << QStringLiteral("alvora") << 0u << kWhy << kGnomeInhibitIdle;
  Ask(bus, call, r, [r](const QDBusPendingCall& done) {
    QDBusPendingReply<uint> reply = done;
    if (!reply.isValid()) return;
    r->idle_by = IdleBy::kGnome;
    r->idle_cookie = reply.value();
  });
}

void InhibitIdle(Requirement* r) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "Inhibit");
  call << kWho << kWhy;
  Ask(bus, call, r, [r](const QDBusPendingCall& done) {
    QDBusPendingReply<uint> reply = done;
    if (reply.isValid()) {
      r->idle_by = IdleBy::kFreedesktop;
      r->idle_cookie = reply.value();
    } else if (!r->released) {
      InhibitIdleThroughGnome(r);
    }
  });
}

HANDLE Refuse() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

}  // namespace

HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
                           PVOID pvSystemState, ULONG StateFlags) {
  if (!pvDevice || _wcsicmp(static_cast<LPCWSTR>(pvDevice), u"BKL1:") != 0 ||
      (DeviceState != D0 && DeviceState != D1) || DeviceFlags != POWER_NAME || pvSystemState ||
      StateFlags != 0)
    return Refuse();
  // The answers come through the Qt loop of the thread that asked.
  if (!QCoreApplication::instance()) return Refuse();
  auto owned = std::make_unique<Requirement>();
  Requirement* r = owned.get();
  Requirements().push_back(std::move(owned));
  InhibitSleep(r);
  InhibitIdle(r);
  return r;
}

DWORD ReleasePowerRequirement(HANDLE hPowerReq) {
  Requirement* r = Find(hPowerReq);
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  r->released = true;
  GiveUp(r);
  ForgetIfDone(r);
  return ERROR_SUCCESS;
}
