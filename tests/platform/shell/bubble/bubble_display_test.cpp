// SHNF_DISPLAYON reaches the desktop's screensaver over a session bus of the test's own, on
// which the test itself plays the screensaver.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "platform/base/error.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

extern char** environ;

using namespace bubble_test;

namespace {

// A private bus daemon, stopped and reaped however the test ends.
class BusDaemon {
 public:
  BusDaemon() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = "dbus-daemon";
    char session[] = "--session";
    char nofork[] = "--nofork";
    char print[] = "--print-address=1";
    char* argv[] = {program, session, nofork, print, nullptr};
    if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
      address_.append(buffer, static_cast<size_t>(got));
      if (address_.find('\n') != std::string::npos) break;
    }
    close(out[0]);
    if (!address_.empty()) address_.resize(address_.find('\n'));
  }
  ~BusDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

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
  BusDaemon daemon;
  ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
  setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), 1);
  Sink();  // the Qt application, before any connection

  QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(daemon.address()),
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
