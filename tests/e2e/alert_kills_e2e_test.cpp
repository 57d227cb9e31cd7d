// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role killed early, as real processes against the real service: the service starts it
// again until it has set the next alarm, so the chain of alarms never breaks, the occurrence
// rings at most once, and afterwards exactly one notification is pending.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kWeek = 7ull * 86400 * kUnitsPerSecond;

class AlertKills : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    ASSERT_TRUE(world.StartService());
  }

  uint64_t Rung() { return world.SoundedBytes(); }

  // The alert's window is up while it rings: dismissed, the alert ends.
  void DismissIfRinging() {
    if (world.AlertListed()) world.SendToAlert(273, 32795);
  }

  // A weekly alarm at the occurrence's minute, pending as its last schedule left it.
  uint64_t Arm(int lead_seconds) {
    const uint64_t due = e2e::AlarmTimeNow() + lead_seconds * kUnitsPerSecond;
    const uint32_t last = world.HiveDwords()["Quick\\AlarmHandle"];
    e2e::Firing firing;
    firing.fired = due;
    const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
    firing.this_week_minute = minute;
    firing.weekly_minute = minute;
    EXPECT_TRUE(world.PrepareHive(firing));
    const std::string when = e2e::TimeText(due, 'T');
    // The one the last round left pending becomes this round's.
    uint32_t handle = 0;
    EXPECT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last,
                               &handle));
    world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "AlarmHandle", "/t",
               "REG_DWORD", "/d", std::to_string(handle), "/f"});
    return due;
  }

  // Next week's alarm is the one notification pending, under the recorded handle, and the day
  // was rolled over once.
  void ExpectNextWeekAlone(uint64_t due) {
    const uint64_t seconds = due / kUnitsPerSecond;
    const uint64_t weekly = (seconds / 60 * 60) * kUnitsPerSecond;
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), weekly);
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), weekly + kWeek);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList() << e2e::ReadText(world.service_log);
    EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t" +
                                   e2e::TimeText(weekly + kWeek) + "\t",
                               0),
              0u)
        << pending[0];
  }

  e2e::World world;
};

// An OOM kill or a crash at any moment of the alert's start: before it set the next alarm the
// service starts it again, and the ring is owed until it has sounded; after, the next alarm is
// pending and nothing rings again. The alarm is never lost: a kill before any sound leaves one
// whole ring, and a second ring comes only after a kill that fell after the first had sounded
// (in part or whole) and before the next alarm was set.
TEST_F(AlertKills, KilledInItsFirst200MsTheChainHoldsAndItRingsOnceItSounded) {
  std::mt19937 random(std::random_device{}());
  const uint64_t one_ring = e2e::BuiltInRing(2).size();
  ASSERT_GT(one_ring, 0u);
  int sounded_before_kill = 0;
  int rang_again = 0;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(world.out_path);
    std::filesystem::remove(world.service_log);
    const uint64_t due = Arm(1);
    ASSERT_TRUE(e2e::WaitFor([&] { return !world.ProgramProcesses().empty(); }, 5000, 1));
    // Every other round in its first 40 ms, before or about its first sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (round % 2 ? 40 : 200)));
    const std::vector<pid_t> killed = world.ProgramProcesses();
    for (pid_t pid : killed) kill(pid, SIGKILL);
    // What had sounded when it died (a dead process is no longer listed); the service's restart
    // comes half a second later.
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          const std::vector<pid_t> now = world.ProgramProcesses();
          for (pid_t pid : killed) {
            if (std::find(now.begin(), now.end(), pid) != now.end()) return false;
          }
          return true;
        },
        2000, 1));
    const uint64_t at_kill = Rung();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          DismissIfRinging();
          return world.ProgramProcesses().empty();
        },
        15000, 100));
    EXPECT_GE(Rung(), one_ring) << "the ring was lost to a kill when " << at_kill
                                << " bytes had sounded";
    if (at_kill == 0) {
      EXPECT_EQ(Rung(), one_ring) << "rang twice though nothing had sounded at the kill";
    } else {
      ++sounded_before_kill;
      EXPECT_LE(Rung(), at_kill + one_ring) << "rang more than once after the kill";
      if (Rung() > at_kill) ++rang_again;
    }
    ExpectNextWeekAlone(due);
  }
  std::printf("%d of %d kills came after the first sound, %d of them rang again\n",
              sounded_before_kill, kRounds, rang_again);
}

// The next alarm is set only once the day is rolled over, so a second start for an occurrence
// whose handling was cut short finds its own roll-over and does not roll it twice; a second start
// after a complete handling rings nothing.
TEST_F(AlertKills, ASecondStartForAHandledOccurrenceRingsNothing) {
  const uint64_t due = Arm(1);
  ASSERT_TRUE(e2e::WaitFor([&] { return Rung() > 0; }, 10000)) << e2e::ReadText(world.service_log);
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        DismissIfRinging();
        return world.ProgramProcesses().empty();
      },
      10000, 100));
  std::filesystem::remove(world.out_path);
  const std::string when = e2e::TimeText(due, 'T');
  EXPECT_EQ(world.Run({"alvora", "AppRunToHandleNotification", when, "+3"}), 1);
  EXPECT_EQ(Rung(), 0u);
  ExpectNextWeekAlone(due);
}

// A snooze's end is the service's as well: killed during the snooze, the alert still rings at its
// end; dismissed during it, nothing of it stays pending.
TEST_F(AlertKills, ASnoozeSurvivesTheAlertAndGoesWithItsDismissal) {
  for (bool kill_it : {true, false}) {
    SCOPED_TRACE(kill_it ? "killed during the snooze" : "dismissed during the snooze");
    std::filesystem::remove(world.out_path);
    const uint64_t due = Arm(1);
    ASSERT_TRUE(e2e::WaitFor([&] { return Rung() > 0; }, 10000))
        << e2e::ReadText(world.service_log);
    ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
    // The menu's shortest snooze, five seconds.
    ASSERT_EQ(world.SendToAlert(273, 32797), 0);
    ASSERT_TRUE(
        e2e::WaitFor([&] { return world.ServiceList().find("Snooze") != std::string::npos; }, 5000))
        << world.ServiceList();
    if (kill_it) {
      for (pid_t pid : world.ProgramProcesses()) kill(pid, SIGKILL);
      ASSERT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 5000));
      std::filesystem::remove(world.out_path);
      ASSERT_TRUE(e2e::WaitFor([&] { return Rung() > 0; }, 15000))
          << "the snooze's end rang without the alert that snoozed\n"
          << e2e::ReadText(world.service_log);
    }
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          DismissIfRinging();
          return world.ProgramProcesses().empty();
        },
        15000, 100));
    // The service lets a started notification go once it has seen its process end.
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return world.ServiceList().find("Snooze") == std::string::npos; }, 3000, 50))
        << world.ServiceList();
    ExpectNextWeekAlone(due);
  }
}

}  // namespace
