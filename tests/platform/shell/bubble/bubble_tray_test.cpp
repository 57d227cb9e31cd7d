// SPDX-License-Identifier: GPL-3.0-or-later
// The tray path, where the desktop has a tray: on a display and a session bus of the test's
// own, the test plays the desktop's status-notifier tray. The hidden notification registers a
// tray icon there, and activating that icon brings the bubble back.
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSystemTrayIcon>
#include <QThread>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/window/menu.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

const char kWatcher[] = "org.kde.StatusNotifierWatcher";

// Answers on a thread of its own: the application asks it with blocking calls.
class FakeTray : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "</interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == "org.freedesktop.DBus.Properties") {
      QVariantMap all{{"IsStatusNotifierHostRegistered", true},
                      {"ProtocolVersion", 0},
                      {"RegisteredStatusNotifierItems", Items()}};
      if (message.member() == "GetAll") {
        connection.send(message.createReply(QVariant::fromValue(all)));
      } else {
        QString name = message.arguments().value(1).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
      }
      return true;
    }
    if (message.interface() != kWatcher) return false;
    if (message.member() == "RegisterStatusNotifierItem") {
      // The service may come as a bus name or as a path on the caller's connection.
      QString service = message.arguments().value(0).toString();
      std::lock_guard<std::mutex> hold(lock_);
      items_ << (service.startsWith('/') ? message.service() : service);
    }
    connection.send(message.createReply());
    return true;
  }
  QStringList Items() const {
    std::lock_guard<std::mutex> hold(lock_);
    return items_;
  }

 private:
  mutable std::mutex lock_;
  QStringList items_;
};

TEST(BubbleTray, HiddenBubbleWaitsAsATrayIconThatReopensIt) {
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("DESKTOP_SESSION");
  unsetenv("QT_QPA_PLATFORMTHEME");
  std::string address;
  auto bus = StartPrivateBus(&address);
  ASSERT_TRUE(bus) << "dbus-daemon did not start";
  auto display = StartPrivateDisplay();
  ASSERT_TRUE(display) << "Xvfb did not start";

  Sink();  // the Qt application first: the helper thread below needs it

  QDBusConnection desktop =
      QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("desktop"));
  ASSERT_TRUE(desktop.isConnected());
  QThread tray_thread;
  tray_thread.start();
  FakeTray tray;
  tray.moveToThread(&tray_thread);
  struct Stop {
    QThread& thread;
    ~Stop() {
      thread.quit();
      thread.wait();
    }
  } stop{tray_thread};
  ASSERT_TRUE(desktop.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &tray));
  ASSERT_TRUE(desktop.registerService(kWatcher));

  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

  SHNOTIFICATIONDATA record =
      MakeRecord(40, 0xF8, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();
  EXPECT_TRUE(tray.Items().empty());  // no tray icon while the bubble is up
  ASSERT_NE(VisibleWindow("notificationBubble"), nullptr);
  VisibleWindow("notificationBubble")->close();
  ASSERT_TRUE(PumpUntil([&] { return !tray.Items().empty(); }));
  EXPECT_EQ(VisibleWindow("notificationTray"), nullptr);  // the tray serves, no stand-in

  // The user clicks the icon in the tray.
  QDBusMessage click = QDBusMessage::createMethodCall(
      tray.Items().front(), QStringLiteral("/StatusNotifierItem"),
      QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
  click << 0 << 0;
  desktop.send(click);
  EXPECT_TRUE(PumpUntil([] { return Events().size() >= 3; }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 40", "dismiss 40", "show 40"}));
  EXPECT_NE(VisibleWindow("notificationBubble"), nullptr);

  ASSERT_EQ(SHNotificationRemove(&kTestClass, 40), ERROR_SUCCESS);
  Settle();
  desktop.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
  QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
}

}  // namespace
