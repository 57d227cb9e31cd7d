// SPDX-License-Identifier: GPL-3.0-or-later
// Roles that meet, as real processes against the real service: a login after an alarm that came
// due while the service was not running, a clock change at the alarm time, logins at the same
// moment. Whatever the mix, the occurrence is handled once as itself, and afterwards exactly one
// notification is pending, for the right next alarm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kWeek = 7ull * 86400 * kUnitsPerSecond;

// One occurrence and what handling it must leave.
struct Occurrence {
  explicit Occurrence(uint64_t time) : due(time) {
    const uint64_t seconds = due / kUnitsPerSecond;
    minute = static_cast<int>(seconds / 60 % 1440);
    day = static_cast<int>(seconds / 86400 % 7);
    weekly_time = (seconds / 86400 * 86400 + minute * 60ull) * kUnitsPerSecond;
  }
  uint64_t due;
  int minute;
  int day;
  uint64_t weekly_time;  // the day's alarm at its whole minute: DoNot after the roll-over
};

class RolesMeet : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.ok()); }

  bool Rang() { return world.SoundedBytes() > 0; }

  void Dismiss() {
    ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
    EXPECT_EQ(world.SendToAlert(273, 32795), 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 10000));
  }

  // The day rolled over for next week, the Quick values name next week's alarm, and the service
  // holds that one notification and no other, under the recorded handle.
  void ExpectOneWeekOn(const Occurrence& o) {
    // A ringing alert sets the next alarm once its ring has sounded.
    e2e::WaitFor([&] { return e2e::PendingLines(world.ServiceList()).size() == 1; }, 10000);
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    const std::string d = std::to_string(o.day);
    EXPECT_EQ(hive["ThisWeek\\Active" + d], 1u);
    EXPECT_EQ(hive["ThisWeek\\Minute" + d], static_cast<uint32_t>(o.minute));
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), o.weekly_time)
        << "this day, not next week's";
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), o.weekly_time + kWeek);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t" +
                                   e2e::TimeText(o.weekly_time + kWeek) + "\t",
                               0),
              0u)
        << pending[0];
  }

  // Sets the alarm as an earlier run left it, then the service goes away until after its time.
  void PendingWhileTheServiceIsAway(const Occurrence& o, int this_week_minute, int weekly_minute) {
    e2e::Firing firing;
    firing.fired = o.due;
    firing.this_week_minute = this_week_minute;
    firing.weekly_minute = weekly_minute;
    ASSERT_TRUE(world.PrepareHive(firing));
    ASSERT_TRUE(world.StartService());
    const std::string when = e2e::TimeText(o.due, 'T');
    ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2))));
    world.StopService();
    ASSERT_TRUE(e2e::WaitFor([&] { return e2e::AlarmTimeNow() > o.due; }, 5000));
  }

  std::string ServiceLogPath() { return world.root + "/state/alvora/notifyd.log"; }
  std::string ServiceLog() { return e2e::ReadText(ServiceLogPath()); }

  e2e::World world;
};

// The next login starts the service, which finds the alarm a moment late and starts the alert
// while the login's own role schedules: the alarm rings once, as itself.
TEST_F(RolesMeet, ALoginJustAfterAMissedStartRingsTheAlarmOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(world.out_path);
    Occurrence o(e2e::AlarmTimeNow() + 2 * kUnitsPerSecond);
    PendingWhileTheServiceIsAway(o, o.minute, o.minute);
    EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    ASSERT_TRUE(e2e::WaitFor([&] { return Rang(); }, 15000)) << ServiceLog();
    ExpectOneWeekOn(o);
    Dismiss();
    world.StopService();
  }
}

// Half an hour late the alarm does not ring, but it is handled all the same: a day skipped this
// week rings again next week, a one-off alarm is spent, and the user is told. The service comes
// back half an hour ahead (under faketime, which also runs the alert it starts), and a login runs
// at the same moment.
TEST_F(RolesMeet, ALoginLongAfterTheAlarmHandlesItWithoutRinging) {
  for (bool one_off : {false, true}) {
    SCOPED_TRACE(one_off);
    std::filesystem::remove(world.out_path);
    Occurrence o(e2e::AlarmTimeNow() + 2 * kUnitsPerSecond);
    PendingWhileTheServiceIsAway(o, o.minute, one_off ? -1 : o.minute);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_before = asan ? asan : "";
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    // A sanitized build wants its runtime first; the preloaded clock comes before it here.
    setenv("ASAN_OPTIONS",
           (asan_before + (asan_before.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    std::filesystem::remove(world.service_log);
    ASSERT_TRUE(world.StartService({"/usr/bin/faketime", "-f", "+1800s"}));
    if (asan) {
      setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    ASSERT_TRUE(e2e::WaitFor(
        [&] { return e2e::ReadText(world.service_log).find("Missed alarm") != std::string::npos; },
        15000))
        << e2e::ReadText(world.service_log);
    ASSERT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 10000));
    EXPECT_FALSE(Rang());
    if (one_off) {
      std::map<std::string, uint32_t> hive = world.HiveDwords();
      EXPECT_EQ(hive["ThisWeek\\Active" + std::to_string(o.day)], 0u);
      EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), 0u);
      EXPECT_TRUE(e2e::PendingLines(world.ServiceList()).empty()) << world.ServiceList();
    } else {
      ExpectOneWeekOn(o);
    }
    world.StopService();
  }
}

// The morning after a night with the machine off: the notification is half an hour overdue, no
// service runs, and the login starts it on demand. The service starts the missed occurrence's alert
// while the login's call waits for its answer, and the alert waits for the schedule lock the login
// holds meanwhile: the login is answered and sets next week's alarm, every round, whether the
// service was stopped, killed (its socket and lock files left behind), or its runtime folder went
// with a reboot.
TEST_F(RolesMeet, ALoginThatStartsTheServiceOverAMissedAlarmIsAnswered) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const uint64_t now = e2e::AlarmTimeNow();
    // A whole minute about half an hour ago: set while the clock read half an hour earlier.
    Occurrence o(now - (now % (60 * kUnitsPerSecond)) - 29 * 60 * kUnitsPerSecond);
    e2e::Firing firing;
    firing.fired = o.due;
    firing.this_week_minute = o.minute;
    firing.weekly_minute = o.minute;
    ASSERT_TRUE(world.PrepareHive(firing));
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_before = asan ? asan : "";
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    // A sanitized build wants its runtime first; the preloaded clock comes before it here.
    setenv("ASAN_OPTIONS",
           (asan_before + (asan_before.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    // The clock preloaded, not through the faketime wrapper: fifty starts of the wrapper meet a
    // process id whose semaphore a killed wrapper left behind ("sem_open: File exists").
    setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", 1);
    setenv("FAKETIME", "-1800s", 1);
    const bool started = world.StartService();
    unsetenv("LD_PRELOAD");
    unsetenv("FAKETIME");
    ASSERT_TRUE(started) << e2e::ReadText(world.service_log);
    unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
    if (asan) {
      setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    const std::string when = e2e::TimeText(o.due, 'T');
    ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2))));
    world.StopService();
    const std::string runtime = world.root + "/run/alvora";
    if (round % 3 == 1) {
      // A reboot: the runtime folder is made afresh, the state file is kept.
      std::filesystem::remove_all(runtime);
    } else if (round % 3 == 2) {
      // A killed service leaves its socket file behind (its lock file stays in any case).
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = runtime + "/notifyd.socket";
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
    }
    std::filesystem::remove(ServiceLogPath());
    std::string said;
    EXPECT_EQ(world.Run({"alvora", "JustRegister"}, &said, 20000), 1);
    const std::string errors = e2e::ReadText(world.root + "/run.err");
    EXPECT_EQ(errors.find("alarm scheduling"), std::string::npos) << errors;
    ASSERT_TRUE(
        e2e::WaitFor([&] { return ServiceLog().find("Missed alarm") != std::string::npos; }, 15000))
        << ServiceLog();
    ASSERT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 15000));
    EXPECT_FALSE(Rang());
    ExpectOneWeekOn(o);
    world.StopService();
  }
  // The chain goes on: the next login finds the service and the alarm as they should be.
  EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
  std::string check;
  EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &check), 0) << check;
  world.StopService();
}

// Clock-change and login roles keep starting around the alarm's time while the service starts its
// alert.
TEST_F(RolesMeet, RolesStartedAroundTheAlarmLeaveOneNotification) {
  for (const char* keyword : {"AppRunAfterTimeChange", "JustRegister"}) {
    SCOPED_TRACE(keyword);
    std::filesystem::remove(world.out_path);
    ASSERT_TRUE(world.StartService());
    Occurrence o(e2e::AlarmTimeNow() + 2 * kUnitsPerSecond);
    e2e::Firing firing;
    firing.fired = o.due;
    firing.this_week_minute = o.minute;
    firing.weekly_minute = o.minute;
    ASSERT_TRUE(world.PrepareHive(firing));
    ASSERT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    // The login set the alarm for next week already (the minute has begun); the occurrence of now
    // is the one the service holds besides.
    const std::string when = e2e::TimeText(o.due, 'T');
    ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2))));
    ASSERT_TRUE(
        e2e::WaitFor([&] { return e2e::AlarmTimeNow() + kUnitsPerSecond / 2 >= o.due; }, 5000, 1));
    std::vector<std::unique_ptr<e2e::Process>> roles;
    for (int i = 0; i < 8; ++i) {
      roles.push_back(world.Start({"alvora", keyword}));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // spread around the due time
    }
    for (auto& role : roles) EXPECT_EQ(role->Wait(20000), 1);
    ASSERT_TRUE(e2e::WaitFor([&] { return Rang(); }, 15000)) << e2e::ReadText(world.service_log);
    ExpectOneWeekOn(o);
    Dismiss();
    world.StopService();
  }
}

// Logins at the same moment on a fresh store, the service not yet running: one notification.
TEST_F(RolesMeet, LoginsAtTheSameMomentSetOneNotification) {
  Occurrence o(e2e::AlarmTimeNow() + 3600 * kUnitsPerSecond);
  e2e::Firing firing;
  firing.fired = 0;
  firing.weekly_minute = o.minute;
  firing.fired = o.due;  // only places the slot on the occurrence's day
  ASSERT_TRUE(world.PrepareHive(firing));
  std::vector<std::unique_ptr<e2e::Process>> roles;
  for (int i = 0; i < 4; ++i) roles.push_back(world.Start({"alvora", "JustRegister"}));
  for (auto& role : roles) EXPECT_EQ(role->Wait(20000), 1);
  const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
  ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
  std::map<std::string, uint32_t> hive = world.HiveDwords();
  EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t", 0), 0u);
  world.StopService();
}

}  // namespace
