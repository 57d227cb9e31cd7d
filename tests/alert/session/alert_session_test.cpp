// SPDX-License-Identifier: GPL-3.0-or-later
// The alert in a desktop session: it keeps the machine awake and the screen on while it rings,
// wakes the screen through the screensaver that is there, and has a copy of its bubble among the
// desktop's notifications - what a lock screen shows - whose actions act as the bubble's keys and
// which goes whenever the bubble does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/base/time.h"
#include "tests/alert/controller/alert_fixture.h"
#include "tests/platform/session/session_world.h"
#include "tests/platform/session/stand_in_screensavers.h"
#include "tests/support/fresh_process.h"

namespace {

using namespace alert_test;

bool SnoozeKey() {
  return Click("notificationBubble", "softKeyRight");
}

bool DismissKey() {
  return Click("notificationBubble", "softKeyLeft");
}

class AlertSession : public AlertTest {
 protected:
  void SetUp() override {
    // The buses first: the process's connections are made at their first use, with these.
    ASSERT_TRUE(world.StartBuses());
    AlertTest::SetUp();
  }

  // Takes what the services said so far, without waiting; true once they said line.
  bool Said(const std::string& line) {
    for (std::string got; !(got = services->ReadLine(0)).empty();) said.push_back(got);
    return std::find(said.begin(), said.end(), line) != said.end();
  }

  // The first line said so far that begins with prefix, or "".
  std::string SaidStarting(const std::string& prefix) {
    Said("");
    for (const std::string& line : said)
      if (line.rfind(prefix, 0) == 0) return line;
    return "";
  }

  // Waits for the line after the alert has ended.
  // An answer that was still on its way when the alert let go is handled when it comes, by the
  // thread's loop, which gives up at once what it brought: the loop runs while this waits.
  bool SaysLater(const std::string& line) {
    for (int i = 0; i < 200 && !Said(line); ++i) {
      QCoreApplication::processEvents();
      const std::string got = services->ReadLine(50);
      if (!got.empty()) said.push_back(got);
    }
    return Said(line);
  }

  session_test::SessionWorld world;
  session_test::Child* services = nullptr;
  std::vector<std::string> said;
};

const char kSleepInhibited[] = "logind-inhibit\tidle:sleep\tAlvora\tAn alarm is ringing\tblock";
const char kIdleInhibited[] = "screensaver-inhibit\tAlvora\tAn alarm is ringing";

TEST_F(AlertSession, TheMachineStaysAwakeThroughRingsAndSnoozesUntilDismiss) {
  services = world.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When("the sleep and idle inhibitions are held",
           [&] { return Said(kSleepInhibited) && Said(kIdleInhibited); }),
      Do("snooze", [] { ASSERT_TRUE(SnoozeKey()); }),
      When(
          "snoozed", [] { return InTray() && !BubbleUp(); },
          [&] {
            EXPECT_FALSE(Said("logind-released")) << "held through the snooze";
            EXPECT_FALSE(Said("screensaver-uninhibit\t41"));
          }),
      Do("dismiss from the tray's bubble",
         [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When("the bubble is up again", BubbleUp, [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_TRUE(SaysLater("logind-released"));
  EXPECT_TRUE(SaysLater("screensaver-uninhibit\t41"));
}

// Services that never answer: the alert rings and ends as it would without them.
class StalledServices : public AlertSession,
                        public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(StalledServices, ServicesThatNeverAnswerDoNotHoldTheAlert) {
  services = world.StartServices(GetParam());
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When("two rings", [&] { return Rings() == 2; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_EQ(App.Bubble, nullptr) << "ended";
}

// The inhibitors; the wake-up and the lock screen's copy on a session locked from the start (its
// lock state is answered at once, so the copy is posted at once).
INSTANTIATE_TEST_SUITE_P(
    Desktops, StalledServices,
    ::testing::Values(std::vector<std::string>{"logind", "screensaver", "stall"},
                      std::vector<std::string>{"notifications", "gnome-screensaver", "locked",
                                               "stall"}));

// The copies the service was given, by their id: "notify\tID\t".
std::string Copy(int id) {
  return "notify\t" + std::to_string(id) + "\t";
}

TEST_F(AlertSession, TheLockScreensCopyIsUrgentAndItsSnoozeAndDismissActAsTheKeys) {
  // A process asks the session whether it is locked once, at its first copy, and follows the
  // screensaver's signals after: a test of the first answer starts in a fresh process.
  if (!test_support::InFreshProcess()) return;
  services = world.StartServices({"notifications", "gnome-screensaver", "locked"});
  ASSERT_NE(services, nullptr);
  SYSTEMTIME morning = {2009, 6, 3, 3, 7, 0, 0, 0};
  alvora::SetLocalTimeOverride(&morning, true);
  std::string first;
  RunAlertWith({
      When("the copy is posted", [&] { return !(first = SaidStarting(Copy(1))).empty(); }),
      When(
          "two rings", [&] { return Rings() == 2; }, [&] { services->Send("action 1 32796"); }),
      When(
          "snoozed from the lock screen, the copy gone with the bubble",
          [&] { return InTray() && !BubbleUp() && Said("close\t1"); },
          [&] { EXPECT_EQ(App.NotificationId, 1) << "as the Snooze key does"; }),
      When(
          "back after the snooze, with a new copy, its series rung",
          [&] { return BubbleUp() && !SaidStarting(Copy(2)).empty() && Rings() == 4; },
          [&] { services->Send("action 2 32795"); }),
  });
  alvora::SetLocalTimeOverride(nullptr);
  EXPECT_EQ(first, Copy(1) +
                       "Alvora\t0\tapp.alvora.alvora\tVUQ:: Alvora \u2013 7:00 AM\t"
                       "June 3, 2009\\nWednesday\t32795,Dismiss,32796,Snooze\t"
                       "urgency=2\tresident=true\tdesktop-entry=app.alvora.alvora\ttimeout=0");
  EXPECT_EQ(Rings(), 4) << "the snooze's end rang a new series";
  EXPECT_EQ(App.Bubble, nullptr) << "dismissed from the lock screen, the alert ended";
  EXPECT_TRUE(SaysLater("close\t2"));
}

// Closing the copy on the desktop is the user's hiding of the bubble; hiding the bubble withdraws
// the copy; the snooze menu's key acts through its Default.
TEST_F(AlertSession, ClosingEitherOneHidesTheOtherAndSilences) {
  if (!test_support::InFreshProcess()) return;  // the first answer, as above
  Settings.AllowSnoozeAdj = 1;
  Settings.Times = 5;
  services = world.StartServices({"notifications", "gnome-screensaver", "locked"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When(
          "the copy is posted", [&] { return !SaidStarting(Copy(1)).empty(); },
          [&] {
            EXPECT_NE(SaidStarting(Copy(1)).find("\t32795,Dismiss,32796,Snooze\t"),
                      std::string::npos)
                << SaidStarting(Copy(1));
          }),
      When(
          "the first ring", [&] { return Rings() == 1; }, [&] { services->Send("closed 1 2"); }),
      When("hidden, as by the bubble's close",
           [] { return InTray() && !BubbleUp() && App.BubbleHidden; }),
      After(1500, "longer than Every", [&] { EXPECT_EQ(Rings(), 1) << "silenced"; }),
      Do("reopen from the tray", [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When(
          "a copy again", [&] { return BubbleUp() && !SaidStarting(Copy(2)).empty(); },
          [] { VisibleWindow("notificationBubble")->close(); }),
      When(
          "hidden by the user and its copy withdrawn", [&] { return InTray() && Said("close\t2"); },
          [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When(
          "up again", [&] { return BubbleUp() && !SaidStarting(Copy(3)).empty(); },
          [&] { services->Send("action 3 32796"); }),
      When(
          "snoozed for the default time", [] { return InTray() && !BubbleUp(); },
          [] { PostQuitMessage(0); }),
  });
  EXPECT_TRUE(SaysLater("close\t3"));
}

// Where no screensaver tells whether the session is locked (X with dunst, say), the bubble is
// what the user sees: a copy would be placed over it, and its closing there would hide the
// bubble unheard.
class NoLockState : public AlertSession,
                    public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(NoLockState, WhereNoScreenSaverTellsTheLockTheBubbleHasNoCopy) {
  if (!test_support::InFreshProcess()) return;  // the first answer, as above
  services = world.StartServices(GetParam());
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When("both rings, the lock asked for long before", [&] { return Rings() == 2; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // Calls of one connection come in order: with this answer, the service said all before it.
  EXPECT_EQ(
      QDBusConnection::sessionBus()
          .call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/tests/Sync"),
                    QStringLiteral("tests.Sync"), QStringLiteral("Sync")),
                QDBus::Block, 2000)
          .type(),
      QDBusMessage::ReplyMessage);
  EXPECT_EQ(SaidStarting("notify\t"), "") << "a copy over the bubble";
}

// No screensaver at all; the freedesktop one, which has no GetActive.
INSTANTIATE_TEST_SUITE_P(Desktops, NoLockState,
                         ::testing::Values(std::vector<std::string>{"notifications"},
                                           std::vector<std::string>{"notifications",
                                                                    "screensaver"}));

// Where the screensaver tells whether the session is locked, the copy is there only while it is.
TEST_F(AlertSession, TheCopyIsThereWhileTheSessionIsLocked) {
  if (!test_support::InFreshProcess()) return;  // the first answer, as above
  services = world.StartServices({"notifications", "gnome-screensaver"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When(
          "a ring on the unlocked desktop", [&] { return Rings() == 1; },
          [&] { services->Send("lock"); }),
      When(
          "the copy once locked", [&] { return !SaidStarting(Copy(1)).empty(); },
          [&] { services->Send("unlock"); }),
      When(
          "withdrawn once unlocked", [&] { return Said("close\t1"); },
          [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_EQ(SaidStarting("notify\t").rfind(Copy(1), 0), 0u) << "none before the lock";
}

// Locked when the alarm comes, the copy comes with the bubble; unlocked, the bubble is what the
// user sees, and the copy goes.
TEST_F(AlertSession, LockedWhenTheAlarmComesTheCopyIsThereFromTheStart) {
  if (!test_support::InFreshProcess()) return;  // the first answer, as above
  services = world.StartServices({"notifications", "gnome-screensaver", "locked"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When(
          "the copy with the bubble", [&] { return BubbleUp() && !SaidStarting(Copy(1)).empty(); },
          [&] { services->Send("unlock"); }),
      When(
          "withdrawn once unlocked", [&] { return Said("close\t1"); },
          [&] {
            EXPECT_TRUE(BubbleUp());
            services->Send("lock");
          }),
      When(
          "again once locked again", [&] { return !SaidStarting(Copy(2)).empty(); },
          [&] { services->Send("action 2 32795"); }),
  });
  EXPECT_EQ(App.Bubble, nullptr) << "dismissed from the lock screen, the alert ended";
  EXPECT_TRUE(SaysLater("close\t2"));
}

// The screen is woken through SimulateUserActivity of the first screensaver that takes it, and
// nothing the alert sends ends the lock: GNOME's shield stays up with every screensaver there.
class ScreenWake : public AlertSession,
                   public ::testing::WithParamInterface<session_test::StandInScreenSaver> {};

TEST_P(ScreenWake, TheScreenIsWokenOnlyByCallsThatCannotUnlock) {
  const session_test::StandInScreenSaver& saver = GetParam();
  services = world.StartServices(saver.words);
  ASSERT_NE(services, nullptr);
  auto asked = [&] {
    std::vector<std::string> calls;
    Said("");
    for (const std::string& line : said) {
      if (line.find("activity") != std::string::npos || line.rfind("gnome-", 0) == 0)
        calls.push_back(line);
    }
    return calls;
  };
  RunAlertWith({
      When("the wake-up's last call, or the end of the lock",
           [&] { return Said(saver.asked.back()) || Said("gnome-unlocked"); }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // Calls of one connection come in order: with the answer to this one, the services said all
  // the alert sent before it.
  const bool gnome =
      std::find(saver.words.begin(), saver.words.end(), "gnome-screensaver") != saver.words.end();
  QDBusMessage sync = QDBusMessage::createMethodCall(
      gnome ? QStringLiteral("org.gnome.ScreenSaver")
            : QStringLiteral("org.freedesktop.ScreenSaver"),
      QStringLiteral("/tests/Sync"), QStringLiteral("tests.Sync"), QStringLiteral("Sync"));
  EXPECT_EQ(QDBusConnection::sessionBus().call(sync, QDBus::Block, 2000).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(asked(), saver.asked) << "nothing but the wake-up's calls, each once, in order";
  EXPECT_FALSE(Said("gnome-unlocked")) << "the alarm unlocked the session";
}

INSTANTIATE_TEST_SUITE_P(ScreenSavers, ScreenWake,
                         ::testing::ValuesIn(session_test::StandInScreenSavers()),
                         [](const auto& saver) { return std::string(saver.param.name); });

}  // namespace
