// SPDX-License-Identifier: GPL-3.0-or-later
// The alert as the service starts it, a process of its own in a desktop session: while it rings
// it holds logind's sleep inhibitor and the screensaver's idle inhibition, and it lets them go
// when it is dismissed, as the session's services see it; it wakes the screen of a locked session
// and leaves it locked, whichever screensaver is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/platform/session/session_world.h"
#include "tests/platform/session/stand_in_screensavers.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
const char kSleepInhibited[] = "logind-inhibit\tidle:sleep\tAlvora\tAn alarm is ringing\tblock";
const char kIdleInhibited[] = "screensaver-inhibit\tAlvora\tAn alarm is ringing";

// Reads what the services say until they said every one of the lines, within the bound.
bool SaysAll(session_test::Child& services, std::vector<std::string> lines, int bound_ms) {
  return e2e::WaitFor(
      [&] {
        for (std::string got; !(got = services.ReadLine(0)).empty();) std::erase(lines, got);
        return lines.empty();
      },
      bound_ms, 20);
}

// Starts the alert as the service does for an occurrence due now, in world.
std::unique_ptr<e2e::Process> StartAlert(e2e::World& world) {
  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  if (!world.PrepareHive(firing)) return nullptr;
  return world.Start(
      {"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
}

int Dismiss(e2e::World& world) {
  return world.Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "273", "32795"});
}

TEST(AlertAwake, TheRingingProcessKeepsTheMachineAwakeUntilDismissed) {
  // The buses first: the service and the alert it starts take their addresses.
  session_test::SessionWorld session;
  ASSERT_TRUE(session.StartBuses());
  e2e::World world;
  ASSERT_TRUE(world.ok());
  session_test::Child* services = session.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);

  std::unique_ptr<e2e::Process> alert = StartAlert(world);
  ASSERT_TRUE(alert);

  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 15000))
      << "the alert did not ring";
  EXPECT_TRUE(SaysAll(*services, {kSleepInhibited, kIdleInhibited}, 10000))
      << "the ringing alert did not keep the machine awake";

  EXPECT_EQ(Dismiss(world), 0);
  EXPECT_EQ(alert->Wait(5000), 1);
  EXPECT_TRUE(SaysAll(*services, {"logind-released"}, 5000));
}

// An alarm due while the session is locked wakes the screen with the wake-up's calls alone and
// leaves the session locked (GNOME's stand-in unlocks on SetActive(false), as GNOME Shell does);
// where the screensaver tells the lock, the lock screen gets the alert's copy.
class LockedSession : public ::testing::TestWithParam<session_test::StandInScreenSaver> {};

TEST_P(LockedSession, TheRingingAlarmLeavesTheSessionLocked) {
  const session_test::StandInScreenSaver& saver = GetParam();
  session_test::SessionWorld session;
  ASSERT_TRUE(session.StartBuses());
  e2e::World world;
  ASSERT_TRUE(world.ok());
  std::vector<std::string> words = saver.words;
  words.push_back("notifications");
  session_test::Child* services = session.StartServices(words);
  ASSERT_NE(services, nullptr);
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  std::unique_ptr<e2e::Process> alert = StartAlert(world);
  ASSERT_TRUE(alert);

  std::vector<std::string> said;
  auto says = [&](const std::string& prefix) {
    for (std::string got; !(got = services->ReadLine(0)).empty();) said.push_back(got);
    return std::any_of(said.begin(), said.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 15000))
      << "the alert did not ring";
  EXPECT_TRUE(e2e::WaitFor(
      [&] {
        return (says(saver.asked.back()) && (!*saver.tells_lock || says("notify\t"))) ||
               says("gnome-unlocked");
      },
      10000, 20));
  EXPECT_EQ(Dismiss(world), 0);
  EXPECT_EQ(alert->Wait(5000), 1);
  says("");
  std::vector<std::string> asked;
  std::copy_if(said.begin(), said.end(), std::back_inserter(asked), [](const std::string& line) {
    return line.find("activity") != std::string::npos || line.rfind("gnome-", 0) == 0;
  });
  EXPECT_EQ(asked, saver.asked) << "the wake-up's calls and nothing else";
  EXPECT_FALSE(says("gnome-unlocked")) << "the alarm unlocked the session";
  EXPECT_EQ(says("notify\t"), *saver.tells_lock != 0) << "a copy only on a told lock";
}

INSTANTIATE_TEST_SUITE_P(ScreenSavers, LockedSession,
                         ::testing::ValuesIn(session_test::StandInScreenSavers()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
