// SPDX-License-Identifier: GPL-3.0-or-later
// The display's power requirement while an alarm rings: a logind inhibitor on the system bus and
// the session's idle inhibition, both given up at the release, also when their answers come only
// after it; nothing that does not answer holds the caller.
#include "platform/device/power_requirement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "platform/base/error.h"
#include "tests/platform/session/session_world.h"

namespace {

using session_test::Child;
using Lines = std::multiset<std::string>;

const std::string kInhibitSleep = "logind-inhibit\tidle:sleep\tAlvora\tAn alarm is ringing\tblock";

class PowerRequirement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.StartBuses());
    static int argc = 1;
    static char name[] = "power_requirement_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  static HANDLE Require() {
    return SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME, nullptr, 0);
  }

  // The next count lines of the services, in any order.
  static Lines Read(Child* services, int count) {
    Lines lines;
    for (int i = 0; i < count; ++i) lines.insert(services->ReadLine());
    return lines;
  }

  // The answers sent to this process so far are in its loop once a call to each of their
  // senders came back (a bus keeps the order of the messages from one sender to one receiver;
  // the bus itself answers for a name nobody owns); then the loop hands them over.
  static void TakeAnswers() {
    auto ask = [](QDBusConnection bus, const char* service, const char* path, const char* interface,
                  const char* method) {
      bus.call(QDBusMessage::createMethodCall(
                   QString::fromLatin1(service), QString::fromLatin1(path),
                   QString::fromLatin1(interface), QString::fromLatin1(method)),
               QDBus::Block, 2000);
    };
    const QDBusConnection session = QDBusConnection::sessionBus();
    const QDBusConnection system = QDBusConnection::systemBus();
    ask(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    ask(system, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.SessionManager"})
      ask(session, name, "/tests/Sync", "tests.Sync", "Sync");
    ask(system, "org.freedesktop.login1", "/tests/Sync", "tests.Sync", "Sync");
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  }

  session_test::SessionWorld world;
};

TEST_F(PowerRequirement, HoldsLogindsInhibitorAndTheScreenSaversUntilReleased) {
  Child* services = world.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  HANDLE held = Require();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Read(services, 2),
            (Lines{kInhibitSleep, "screensaver-inhibit\tAlvora\tAn alarm is ringing"}));
  TakeAnswers();
  EXPECT_EQ(services->ReadLine(300), "") << "held while the requirement is";

  EXPECT_EQ(ReleasePowerRequirement(held), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Read(services, 2), (Lines{"logind-released", "screensaver-uninhibit\t41"}));
  EXPECT_EQ(ReleasePowerRequirement(held), static_cast<DWORD>(ERROR_INVALID_PARAMETER))
      << "released once";
}

// GNOME and Phosh: no org.freedesktop.ScreenSaver, the session manager inhibits idleness.
TEST_F(PowerRequirement, WithoutTheFreedesktopScreenSaverTheGnomeSessionInhibitsIdleness) {
  Child* services = world.StartServices({"gnome-session"});
  ASSERT_NE(services, nullptr);
  HANDLE held = Require();
  ASSERT_NE(held, nullptr);
  TakeAnswers();  // the bus's own answer: nobody owns org.freedesktop.ScreenSaver
  EXPECT_EQ(services->ReadLine(), "gnome-inhibit\talvora\t0\tAn alarm is ringing\t8");
  TakeAnswers();
  ReleasePowerRequirement(held);
  EXPECT_EQ(services->ReadLine(), "gnome-uninhibit\t42");
}

// A release that overtakes the answers: each inhibition is given up as its answer arrives.
TEST_F(PowerRequirement, AnswersAfterTheReleaseAreGivenUpAtOnce) {
  Child* services = world.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  HANDLE held = Require();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ReleasePowerRequirement(held), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Read(services, 2),
            (Lines{kInhibitSleep, "screensaver-inhibit\tAlvora\tAn alarm is ringing"}));
  TakeAnswers();
  EXPECT_EQ(Read(services, 2), (Lines{"logind-released", "screensaver-uninhibit\t41"}));
}

// Services that never answer, or no bus at all: the handle comes at once and is released at once.
TEST_F(PowerRequirement, NothingThatDoesNotAnswerHoldsTheCaller) {
  Child* services = world.StartServices({"logind", "screensaver", "stall"});
  ASSERT_NE(services, nullptr);
  const auto started = std::chrono::steady_clock::now();
  HANDLE held = Require();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ReleasePowerRequirement(held), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

TEST_F(PowerRequirement, WithoutBusesItStillGivesAHandle) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session", 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system", 1);
  HANDLE held = Require();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ReleasePowerRequirement(held), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(PowerRequirement, OtherDevicesStatesAndFlagsAreRefused) {
  const struct {
    const char16_t* device;
    CEDEVICE_POWER_STATE state;
    ULONG flags;
  } cases[] = {
      {u"WAV1:", D0, POWER_NAME},
      {u"BKL1:", D4, POWER_NAME},
      {u"BKL1:", D0, 0},
      {nullptr, D0, POWER_NAME},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(SetPowerRequirement(const_cast<char16_t*>(c.device), c.state, c.flags, nullptr, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  }
  EXPECT_EQ(ReleasePowerRequirement(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
