// SPDX-License-Identifier: GPL-3.0-or-later
// An alarm rings at its instant whatever another process holds - the schedule lock's guard, the
// lock itself, the hive - as real processes against the real service: the holder here is this
// test, which takes the lock files and the hive and does nothing more, as a frozen process would.
// The alert rings while the hold lasts, without the ordinary bounds; its roll-over and next alarm
// are done once the hold ends, before the alert does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_world.h"
#include "tests/e2e/fake_clock.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kWeek = 7ull * 86400 * kUnitsPerSecond;

// kName: the name's own file, which no run of the program holds exclusively beyond the moment of
// its test: what any process (`flock -x` on it) can take.
enum class Hold { kNothing, kGuard, kLock, kName, kHive };

const char* Name(Hold hold) {
  switch (hold) {
    case Hold::kGuard:
      return "the lock's guard";
    case Hold::kLock:
      return "the schedule lock";
    case Hold::kName:
      return "the lock's file";
    case Hold::kHive:
      return "the hive";
    default:
      return "nothing";
  }
}

class HeldLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    clock_ = std::make_unique<e2e::FakeClock>(world.root + "/clock");
    ASSERT_TRUE(world.StartService());
  }
  void TearDown() override { Release(); }

  // Taken as a process stopped inside its step would hold it.
  bool Take(Hold hold) {
    const std::string lock = world.root + "/run/alvora/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_";
    if (hold == Hold::kGuard || hold == Hold::kLock || hold == Hold::kName) {
      std::filesystem::create_directories(world.root + "/run/alvora");
      const char* suffix = hold == Hold::kGuard ? ".guard" : hold == Hold::kLock ? ".owner" : "";
      fd_ = open((lock + suffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    if (hold == Hold::kHive) {
      if (sqlite3_open((world.root + "/config/alvora/registry.db").c_str(), &db_) != SQLITE_OK) {
        return false;
      }
      return sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    return true;
  }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (db_) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
    }
    db_ = nullptr;
  }

  // A due instant two whole seconds ahead, its local time as the program counts it.
  uint64_t Due(double* due_wall) {
    // Not in the last seconds of a minute (the clock is moved on from them): the one-off day's
    // weekly alarm in the next minute must still be to come when the alert schedules.
    if (clock_->Time() % 60 >= 50) clock_->MoveToSecond(10);
    const time_t due = clock_->Time() + 2;
    *due_wall = static_cast<double>(due);
    tm local{};
    localtime_r(&due, &local);
    return e2e::AlarmTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec);
  }

  e2e::World world;
  std::unique_ptr<e2e::FakeClock> clock_;
  int fd_ = -1;
  sqlite3* db_ = nullptr;
};

// Each hold in turn, on a weekly day and on a one-off alarm of this week whose day has a later
// weekly alarm (that one must be passed over): the first sample while the hold lasts, and once it
// ends, the day rolled over and one notification pending.
TEST_F(HeldLock, TheAlarmRingsAtItsInstantAndItsBookkeepingFollowsTheHold) {
  for (Hold hold : {Hold::kNothing, Hold::kGuard, Hold::kLock, Hold::kName, Hold::kHive}) {
    for (bool one_off : {false, true}) {
      SCOPED_TRACE(std::string(Name(hold)) + (one_off ? ", one-off" : ", weekly"));
      std::filesystem::remove(world.out_path);
      double due_wall = 0;
      const uint64_t due = Due(&due_wall);
      const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
      const uint64_t day_start = due / kUnitsPerSecond / 86400 * 86400 * kUnitsPerSecond;
      // The one-off's day has its weekly alarm a minute later; the weekly day rings at its minute.
      const int weekly_minute = one_off ? (minute + 1) % 1440 : minute;
      e2e::Firing firing;
      firing.fired = due;
      firing.this_week_minute = minute;
      firing.weekly_minute = weekly_minute;
      ASSERT_TRUE(world.PrepareHive(firing));
      const uint32_t last = world.HiveDwords()["Quick\\AlarmHandle"];
      const std::string when = e2e::TimeText(due, 'T');
      uint32_t handle = 0;
      ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                                 std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                                 std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last,
                                 &handle));
      ASSERT_EQ(world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v",
                           "AlarmHandle", "/t", "REG_DWORD", "/d", std::to_string(handle), "/f"}),
                0);
      ASSERT_TRUE(Take(hold));

      ASSERT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() > 0; }, 30000, 1))
          << e2e::ReadText(world.service_log);
      const double late = clock_->Seconds() - due_wall;
      std::printf("held %s (%s): first sample %.3f s after the due instant\n", Name(hold),
                  one_off ? "one-off" : "weekly", late);
      // Rung while the hold lasts, and far from the ordinary bounds (the lock's 20 s, the hive's
      // 5 s a write): the figure itself is the benchmark's (bench/alert_held).
      EXPECT_LT(late, 4.0);

      if (hold == Hold::kName && !one_off) {
        // The check names the holder, and the hold does not stop an alarm.
        std::string said;
        world.Run({"alvora-notifyd", "check"}, &said);
        EXPECT_NE(said.find("schedule  " + world.root +
                            "/run/alvora/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_ is held by process " +
                            std::to_string(getpid())),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("an alarm rings all the same"), std::string::npos) << said;
      }
      // Still ringing when the hold ends: the alert does what it could not, then is dismissed.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Release();
      const uint64_t weekly_time = day_start + weekly_minute * 60ull * kUnitsPerSecond;
      const uint64_t next = one_off ? weekly_time : weekly_time + kWeek;
      ASSERT_TRUE(e2e::WaitFor(
          [&] {
            std::map<std::string, uint32_t> hive = world.HiveDwords();
            return e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo") == next;
          },
          5000, 50))
          << e2e::ReadText(world.service_log);
      ASSERT_TRUE(world.AlertListed());
      world.SendToAlert(273, 32795);
      ASSERT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 10000));

      std::map<std::string, uint32_t> hive = world.HiveDwords();
      const std::string d = std::to_string(due / kUnitsPerSecond / 86400 % 7);
      EXPECT_EQ(hive["ThisWeek\\Active" + d], 1u);
      EXPECT_EQ(hive["ThisWeek\\Minute" + d], static_cast<uint32_t>(weekly_minute));
      EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), weekly_time)
          << "the weekly alarm of the day is passed over";
      const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
      ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
      EXPECT_EQ(
          pending[0].rfind(
              std::to_string(hive["Quick\\AlarmHandle"]) + "\t" + e2e::TimeText(next) + "\t", 0),
          0u)
          << pending[0];
    }
  }
}

// A login while any process holds the lock's file: it goes on within its bound, and leaves the one
// notification of the program pending at the next alarm.
TEST_F(HeldLock, ALoginGoesOnWhileAnyProcessHoldsTheLocksFile) {
  double due_wall = 0;
  const uint64_t now = Due(&due_wall);
  const int minute = static_cast<int>((now / kUnitsPerSecond / 60 + 5) % 1440);
  e2e::Firing firing;
  firing.fired = now - kWeek;
  firing.weekly_minute = minute;
  firing.this_week_minute = minute;
  ASSERT_TRUE(world.PrepareHive(firing));
  ASSERT_TRUE(Take(Hold::kName));
  for (int login = 0; login < 2; ++login) {
    SCOPED_TRACE("login " + std::to_string(login));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(world.Run({"alvora", "JustRegister"}, nullptr, 10000), 1)
        << "the login waited for the hold (killed at the bound)";
    std::printf("login with the lock's file held: %.3f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t", 0), 0u)
        << pending[0];
  }
}

// The service's place held while nothing serves: its one-instance lock taken by a process that is
// no service, or the service itself stopped. A login says that the service does not answer and
// what to do, not that the device cannot schedule alarms; the check fails and names the process.
TEST(HeldService, ALoginAndTheCheckSayTheServiceDoesNotAnswer) {
  for (bool stopped_service : {false, true}) {
    SCOPED_TRACE(stopped_service ? "the service stopped" : "its lock held, no service");
    e2e::World world;
    ASSERT_TRUE(world.ok());
    e2e::Firing firing;
    firing.fired = e2e::AlarmTimeNow() - kWeek;
    firing.weekly_minute =
        static_cast<int>((e2e::AlarmTimeNow() / kUnitsPerSecond / 60 + 5) % 1440);
    ASSERT_TRUE(world.PrepareHive(firing));
    // Private, as the program makes it: a folder open to others is refused before any lock.
    std::filesystem::create_directories(world.root + "/run/alvora");
    std::filesystem::permissions(world.root + "/run/alvora", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string lock = world.root + "/run/alvora/notifyd.lock";
    int fd = -1;
    std::unique_ptr<e2e::Process> service;
    pid_t holder = getpid();
    if (stopped_service) {
      service = world.Start({"alvora-notifyd"});
      ASSERT_TRUE(e2e::WaitFor(
          [&] {
            return world.Run({"alvora-notifyd", "list"}) == 0;
          },
          10000, 50));
      holder = service->pid();
      ASSERT_EQ(kill(holder, SIGSTOP), 0);
    } else {
      fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_TRUE(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0);
    }

    EXPECT_EQ(world.Run({"alvora", "JustRegister"}, nullptr, 15000), 1);
    const std::string said = e2e::ReadText(world.root + "/run.err");
    EXPECT_NE(said.find("the alarm service (alvora-notifyd) does not answer. Run alvora-notifyd "
                        "check"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("does not support alarm scheduling"), std::string::npos) << said;

    std::string check;
    EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &check, 15000), 1) << check;
    const std::string line = "service   does not answer";
    const size_t at = check.find(line);
    ASSERT_NE(at, std::string::npos) << check;
    const std::string service_line = check.substr(at, check.find('\n', at) - at);
    EXPECT_NE(service_line.find("process " + std::to_string(holder)), std::string::npos)
        << service_line;
    if (stopped_service) {
      EXPECT_NE(service_line.find("stopped"), std::string::npos) << service_line;
      EXPECT_NE(service_line.find("kill -CONT " + std::to_string(holder)), std::string::npos)
          << service_line;
      kill(holder, SIGCONT);
    } else {
      EXPECT_NE(service_line.find(lock), std::string::npos) << service_line;
      close(fd);
    }
    EXPECT_NE(check.find("An alarm set now will not ring:"), std::string::npos) << check;
    service.reset();
    world.StopService();
  }
}

}  // namespace
