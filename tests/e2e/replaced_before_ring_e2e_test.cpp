// SPDX-License-Identifier: GPL-3.0-or-later
// Another process sets the next alarm while the alert started for an occurrence has not yet rung
// it - a login, or a clock change's role - and then the alert is killed, as real
// processes against the real service. The replacement sets what it asks for, and the started
// occurrence stays the service's until its own process has handled it: the alert is started
// again and rings once, and one notification is pending afterwards. The first start is held at
// its first sound: the sound device's file is a named pipe nobody reads, whose open waits; the
// roll-over, which follows the sound, is not in the store then, and the other process does not
// wait for the alert.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kWeek = 7ull * 86400 * kUnitsPerSecond;
constexpr unsigned kCommand = 273;  // WM_COMMAND

class ReplacedBeforeRing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    ASSERT_TRUE(world.StartService());
  }

  uint64_t Rung() { return world.SoundedBytes(); }

  // A weekly alarm a few seconds ahead at the occurrence's minute.
  uint64_t Arm() {
    while (std::time(nullptr) % 60 >= 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const uint64_t due = e2e::AlarmTimeNow() + 4 * kUnitsPerSecond;
    e2e::Firing firing;
    firing.fired = due;
    const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
    firing.this_week_minute = minute;
    firing.weekly_minute = minute;
    EXPECT_TRUE(world.PrepareHive(firing));
    const std::string when = e2e::TimeText(due, 'T');
    // The one the last round left pending becomes this round's.
    const uint32_t last = world.HiveDwords()["Quick\\AlarmHandle"];
    uint32_t handle = 0;
    EXPECT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last,
                               &handle));
    world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "AlarmHandle", "/t",
               "REG_DWORD", "/d", std::to_string(handle), "/f"});
    return due;
  }

  std::vector<pid_t> Alerts() { return world.ProgramProcesses(); }

  e2e::World world;
};

TEST_F(ReplacedBeforeRing, AKilledAlertStillRingsOnceAfterAnotherRoleSetTheNextAlarm) {
  const uint64_t one_ring = e2e::BuiltInRing(2).size();
  ASSERT_GT(one_ring, 0u);
  for (const char* keyword : {"JustRegister", "AppRunAfterTimeChange"}) {
    SCOPED_TRACE(keyword);
    std::filesystem::remove(world.out_path);
    ASSERT_EQ(mkfifo(world.out_path.c_str(), 0600), 0);
    const uint64_t due = Arm();
    const uint64_t seconds = due / kUnitsPerSecond;
    const uint64_t weekly = (seconds / 60 * 60) * kUnitsPerSecond;
    // The alert window is up: the alert is at (or about to reach) its first sound, which the
    // pipe holds. Its roll-over waits for the sound, so the store knows nothing of it yet and
    // the schedule lock is free.
    ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 15000, 20))
        << e2e::ReadText(world.service_log);
    ASSERT_EQ(Rung(), 0u);
    {
      std::map<std::string, uint32_t> hive = world.HiveDwords();
      EXPECT_NE(e2e::Halves(hive, "Quick\\HandledHi", "Quick\\HandledLo"), due)
          << "rolled over before its sound";
    }
    EXPECT_EQ(world.Run({"alvora", keyword}), 1);
    // The next alarm is set as asked, and the check sees an alarm that will ring: next week's.
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
          std::map<std::string, uint32_t> hive = world.HiveDwords();
          return e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo") == weekly + kWeek;
        },
        10000, 20));
    // The pipe goes (the held open waits on), so the check and the next start find a file.
    std::filesystem::remove(world.out_path);
    std::string check;
    EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &check), 0) << check;
    const size_t next = check.find("\nnext ");
    ASSERT_NE(next, std::string::npos) << check;
    const std::string next_line = check.substr(next + 1, check.find('\n', next + 1) - next - 1);
    EXPECT_NE(next_line.find(e2e::TimeText(weekly + kWeek)), std::string::npos) << check;
    std::filesystem::remove(world.out_path);  // the check's own open of the device

    const std::vector<pid_t> killed = Alerts();
    ASSERT_FALSE(killed.empty());
    for (pid_t pid : killed) kill(pid, SIGKILL);
    ASSERT_TRUE(e2e::WaitFor([&] { return Rung() >= one_ring; }, 15000))
        << "the killed alert's ring was lost\n"
        << world.ServiceList() << e2e::ReadText(world.service_log);
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          if (world.AlertListed()) world.SendToAlert(kCommand, 32795);
          return Alerts().empty();
        },
        15000, 100));
    EXPECT_EQ(Rung(), one_ring);

    // Rolled over once, and next week's alarm is the one notification, under the recorded handle.
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), weekly);
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), weekly + kWeek);
    EXPECT_EQ(hive["Quick\\RingOwed"], 0u);
    EXPECT_TRUE(
        e2e::WaitFor([&] { return e2e::PendingLines(world.ServiceList()).size() == 1; }, 3000, 50))
        << world.ServiceList();
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t" +
                                   e2e::TimeText(weekly + kWeek) + "\t",
                               0),
              0u)
        << pending[0];
    check.clear();
    EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &check), 0) << check;
  }
}

}  // namespace
