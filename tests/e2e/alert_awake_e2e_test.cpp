// SPDX-License-Identifier: GPL-3.0-or-later
// The alert as the service starts it, a process of its own in a desktop session: while it rings
// it holds logind's sleep inhibitor and the screensaver's idle inhibition, and it lets them go
// when it is dismissed, as the session's services see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/e2e_world.h"
#include "tests/platform/session/session_world.h"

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

TEST(AlertAwake, TheRingingProcessKeepsTheMachineAwakeUntilDismissed) {
  // The buses first: the service and the alert it starts take their addresses.
  session_test::SessionWorld session;
  ASSERT_TRUE(session.StartBuses());
  e2e::World world;
  ASSERT_TRUE(world.ok());
  session_test::Child* services = session.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);

  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  ASSERT_TRUE(world.PrepareHive(firing));
  std::unique_ptr<e2e::Process> alert =
      world.Start({"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
  ASSERT_TRUE(alert);

  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 15000))
      << "the alert did not ring";
  EXPECT_TRUE(SaysAll(*services, {kSleepInhibited, kIdleInhibited}, 10000))
      << "the ringing alert did not keep the machine awake";

  EXPECT_EQ(
      world.Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "273", "32795"}), 0);
  EXPECT_EQ(alert->Wait(5000), 1);
  EXPECT_TRUE(SaysAll(*services, {"logind-released"}, 5000));
}

}  // namespace
