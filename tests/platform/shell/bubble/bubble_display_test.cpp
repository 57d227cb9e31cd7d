// SPDX-License-Identifier: GPL-3.0-or-later
// SHNF_DISPLAYON reaches the desktop's screensaver over a session bus of the test's own, on
// which the test itself plays the screensaver.

#include <string>

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "platform/base/error.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

class FakeScreenSaver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.ScreenSaver") return false;
    if (message.member() == "SimulateUserActivity") ++calls;
    connection.send(message.createReply());
    return true;
  }
  int calls = 0;
};

TEST(BubbleDisplayOn, WakesTheScreenOnlyWhenTheBubbleComesUpAndAsked) {
  std::string address;
  auto daemon = StartPrivateBus(&address);
  ASSERT_TRUE(daemon) << "dbus-daemon did not start";
  Sink();  // the Qt application, before any connection

  QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                          QStringLiteral("fake-desktop"));
  ASSERT_TRUE(desktop.isConnected());
  ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
  FakeScreenSaver saver;
  ASSERT_TRUE(
      desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));

  struct Step {
    DWORD id;
    DWORD flags;
    int calls_after;
  } steps[] = {
      {1, 0xF8, 1},  // pops up with SHNF_DISPLAYON
      {2, 0xE8, 1},  // pops up without it
      {3, 0xF1, 1},  // straight to the tray: nothing comes up yet
      {4, 0xF8, 2},
  };
  // Calls of one connection arrive in order: once a step's wake-up has arrived, any that an
  // earlier step wrongly sent would have arrived too.
  for (const Step& step : steps) {
    SHNOTIFICATIONDATA record = MakeRecord(step.id, step.flags, nullptr);
    ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
    if (step.flags & SHNF_DISPLAYON && !(step.flags & SHNF_STRAIGHTTOTRAY)) {
      EXPECT_TRUE(PumpUntil([&] { return saver.calls >= step.calls_after; }));
    }
    EXPECT_EQ(saver.calls, step.calls_after) << step.id;
  }
  for (const Step& step : steps) SHNotificationRemove(&kTestClass, step.id);
  Settle();
  desktop.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
}

}  // namespace
