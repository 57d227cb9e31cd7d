// SPDX-License-Identifier: GPL-3.0-or-later
// The main window frozen (SIGSTOP, as a debugger or a cgroup freezer holds it) when the alarm
// comes due, as real processes against the real service: the window on a desk of the test's own,
// the alert ringing as the service starts it. The ring does not wait for the window beyond its
// short bound, the alert does its bookkeeping without it before it ends, and the window, let go
// again, holds what the alert left in the store rather than writing its older settings over it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "tests/e2e/e2e_world.h"
#include "tests/e2e/fake_clock.h"
#include "tests/support/desk.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
const char* const kMainTitle = "VUQ:: Alvora";
constexpr int kSaveMessage = 32772;

class FrozenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    desk_ = std::make_unique<x_test::Desk>(world.root + "/desk");
    if (!desk_->Started()) GTEST_SKIP() << desk_->Missing();
    clock_ = std::make_unique<e2e::FakeClock>(world.root + "/clock");
    ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  }
  void TearDown() override {
    // A stopped process cannot die of SIGKILL until it runs again.
    if (window_) kill(window_->pid(), SIGCONT);
    window_.reset();
    world.KillProgramProcesses();
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"}) {
      unsetenv(name);
    }
  }

  // The program's processes other than the window.
  bool OnlyTheWindowRuns() {
    for (pid_t pid : world.ProgramProcesses()) {
      if (pid != window_->pid()) return false;
    }
    return true;
  }

  e2e::World world;
  std::unique_ptr<x_test::Desk> desk_;
  std::unique_ptr<e2e::Process> window_;
  std::unique_ptr<e2e::FakeClock> clock_;
};

// A one-off alarm of this week whose day has its weekly alarm a minute later: the roll-over moves
// the day to that minute and passes it over.
TEST_F(FrozenWindow, TheAlarmRingsOnTimeAndTheWindowLetGoKeepsTheRollOver) {
  // Early in a minute: the day's weekly alarm must still be to come at the end.
  clock_->MoveToSecond(10);
  const time_t due_wall = clock_->Time() + 8;
  tm local{};
  localtime_r(&due_wall, &local);
  const uint64_t due = e2e::AlarmTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec);
  const int minute = local.tm_hour * 60 + local.tm_min;
  const int weekly_minute = (minute + 1) % 1440;
  const int day = static_cast<int>(due / kUnitsPerSecond / 86400 % 7);
  const uint64_t weekly = due / kUnitsPerSecond / 86400 * 86400 * kUnitsPerSecond +
                          weekly_minute * 60ull * kUnitsPerSecond;
  e2e::Firing firing;
  firing.fired = due;
  firing.this_week_minute = minute;
  firing.weekly_minute = weekly_minute;
  ASSERT_TRUE(world.PrepareHive(firing));
  ASSERT_EQ(world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v", "AlreadyWelcome",
                       "/t", "REG_DWORD", "/d", "1", "/f"}),
            0);

  const std::string when = e2e::TimeText(due, 'T');
  uint32_t handle = 0;
  ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                             std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                             std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), 0,
                             &handle));
  ASSERT_EQ(world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v",
                       "AlarmHandle", "/t", "REG_DWORD", "/d", std::to_string(handle), "/f"}),
            0);

  // The window as the user opens it, then frozen before the alarm comes due.
  desk_->Enter();
  window_ = world.Start({"alvora"});
  ASSERT_FALSE(desk_->WaitForWindow(kMainTitle, 15000).isEmpty()) << "no main window";
  ASSERT_GT(std::difftime(due_wall, clock_->Time()), 1.0) << "the start took too long";
  ASSERT_EQ(kill(window_->pid(), SIGSTOP), 0);

  ASSERT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() > 0; }, 30000, 1))
      << e2e::ReadText(world.service_log);
  const double late = clock_->Seconds() - static_cast<double>(due_wall);
  std::printf("main window frozen: first sample %.3f s after the due instant\n", late);
  // Rung without the ordinary bound for an answer (10 s): the figure is the benchmark's.
  EXPECT_LT(late, 4.0);

  // Dismissed while the window is still frozen: the alert does the rest without it, then ends.
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
  world.SendToAlert(273, 32795);
  ASSERT_TRUE(e2e::WaitFor([&] { return OnlyTheWindowRuns(); }, 40000, 50))
      << e2e::ReadText(world.service_log);
  const std::string d = std::to_string(day);
  const auto expect_rolled_over = [&](const char* moment) {
    SCOPED_TRACE(moment);
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(hive["ThisWeek\\Active" + d], 1u);
    EXPECT_EQ(hive["ThisWeek\\Minute" + d], static_cast<uint32_t>(weekly_minute));
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), weekly) << "passed over";
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), weekly);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_NE(pending[0].find("\t" + e2e::TimeText(weekly) + "\t"), std::string::npos)
        << pending[0];
  };
  expect_rolled_over("the window frozen");

  // Let go, the window takes the store's new state rather than write its older settings over it
  // on the requests it missed; asked to save once more, it writes the rolled-over day.
  ASSERT_EQ(kill(window_->pid(), SIGCONT), 0);
  // Found again once it has caught up with what queued meanwhile (on a loaded machine, a while).
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        return world.Run(
                   {"alvora-wnd", "send", "Dialog", kMainTitle, std::to_string(kSaveMessage)}) == 0;
      },
      15000, 200));
  expect_rolled_over("the window let go");
  int code = 0;
  EXPECT_FALSE(window_->Exited(&code)) << "the window ended";
}

}  // namespace
