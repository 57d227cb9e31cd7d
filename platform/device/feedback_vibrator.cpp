// SPDX-License-Identifier: GPL-3.0-or-later
// The vibrator through feedbackd, the phone shell's owner of the motor (Phosh runs it on the
// session bus as org.sigxcpu.Feedback), where no force-feedback device is the user's to open.
//
// feedbackd plays events of its theme, not raw on and off: "on" starts the alarm clock's event as
// an endless loop and "off" ends it, so the pattern keeps its timing and the theme gives the motor
// its strength. The "quiet" profile hint keeps feedbackd to the motor: the alert plays its own
// sound. feedbackd ends an event by itself when the process that started it goes, so a killed
// alert stops vibrating.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cstdint>

#include "platform/device/vibrator.h"

namespace {

const char kService[] = "org.sigxcpu.Feedback";
const char kPath[] = "/org/sigxcpu/Feedback";
const char kInterface[] = "org.sigxcpu.Feedback";
// The worker thread waits for feedbackd's answer, which comes at once; this is the bound if it
// hangs (the pattern's own steps are 500 ms).
constexpr int kAnswerBoundMs = 300;

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                        QString::fromLatin1(kInterface),
                                        QString::fromLatin1(method));
}

class FeedbackVibrator : public alvora::VibratorDevice {
 public:
  ~FeedbackVibrator() override { Switch(FALSE); }

  BOOL Switch(BOOL on) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return FALSE;
    if (on) {
      if (running_) return TRUE;
      QDBusMessage trigger = Call("TriggerFeedback");
      QVariantMap hints;
      hints.insert(QStringLiteral("profile"), QStringLiteral("quiet"));
      trigger << QStringLiteral("alvora") << QStringLiteral("alarm-clock-elapsed") << hints
              << 0;  // 0: an endless loop, until EndFeedback
      QDBusMessage reply = bus.call(trigger, QDBus::Block, kAnswerBoundMs);
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return FALSE;
      id_ = reply.arguments().constFirst().toUInt();
      running_ = true;
      return TRUE;
    }
    if (!running_) return TRUE;
    running_ = false;
    QDBusMessage end = Call("EndFeedback");
    end << id_;
    // Not waited for: the event ends when feedbackd reads this.
    return bus.send(end) ? TRUE : FALSE;
  }

 private:
  uint32_t id_ = 0;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<alvora::VibratorDevice> alvora::OpenFeedbackVibrator() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return nullptr;
  // Only a running feedbackd: on a desktop that merely has it installed, it is not started.
  QDBusMessage owned = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  owned << QString::fromLatin1(kService);
  QDBusMessage reply = bus.call(owned, QDBus::Block, kAnswerBoundMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
      !reply.arguments().constFirst().toBool()) {
    return nullptr;
  }
  return std::make_unique<FeedbackVibrator>();
}
