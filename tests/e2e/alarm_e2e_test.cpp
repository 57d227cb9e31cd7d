// SPDX-License-Identifier: GPL-3.0-or-later
// The built executables as the user's system drives them: the service starts the alert when the
// notification comes due, the alert rolls the day over, schedules the next alarm, rings through
// ALSA without any display, and ends when another process dismisses it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/time.h"
#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint32_t kMediumVolume = 0xDDDDDDDDu;

SYSTEMTIME FromAlarmTime(uint64_t time) {
  FILETIME file = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SYSTEMTIME local = {};
  FileTimeToSystemTime(&file, &local);
  return local;
}

uint64_t ToAlarmTime(const SYSTEMTIME& t) {
  return e2e::AlarmTimeOf(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

class AlarmEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    now.wMilliseconds = 0;
    // A few seconds ahead, never on a whole minute: the roll-over's DoNot (the minute's start)
    // must differ from the fired time so that its change shows.
    due_time = ToAlarmTime(now) + 3 * kUnitsPerSecond;
    if (FromAlarmTime(due_time).wSecond == 0) due_time += kUnitsPerSecond;
    due = FromAlarmTime(due_time);
    minute = due.wHour * 60 + due.wMinute;
    day = static_cast<int>(due_time / kUnitsPerSecond / 86400 % 7);
    const uint64_t day_start = due_time / kUnitsPerSecond / 86400 * 86400;
    rolled_do_not = (day_start + minute * 60ull) * kUnitsPerSecond;
    next = FromAlarmTime(rolled_do_not + 7ull * 86400 * kUnitsPerSecond);
  }

  e2e::Firing RingingFiring() {
    e2e::Firing firing;
    firing.fired = due_time;
    firing.this_week_minute = minute;
    firing.weekly_minute = minute;
    firing.volume = 2;
    return firing;
  }

  // The day rolled over for next week, and the next alarm is both recorded and pending (a
  // ringing alert sets it once its ring has sounded).
  void ExpectRolledOverAndScheduled() {
    e2e::WaitFor([&] { return world.HiveDwords()["Quick\\AlarmHandle"] != 0; }, 10000, 20);
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    const std::string d = std::to_string(day);
    EXPECT_EQ(hive["ThisWeek\\Active" + d], 1u);
    EXPECT_EQ(hive["ThisWeek\\Minute" + d], static_cast<uint32_t>(minute));
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), rolled_do_not);
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), ToAlarmTime(next));
    EXPECT_NE(hive["Quick\\AlarmHandle"], 0u);
    const std::string listing = world.ServiceList();
    EXPECT_NE(listing.find(e2e::TimeText(ToAlarmTime(next))), std::string::npos) << listing;
    EXPECT_NE(listing.find("AppRunToHandleNotification"), std::string::npos) << listing;
  }

  // A firing as the service starts it for an occurrence whose reading is offset from now; the
  // alert is started directly, with the reading and the service's count of seconds late.
  std::unique_ptr<e2e::Process> StartDueAlert(int64_t reading_offset = 0, const char* late = "+0") {
    e2e::Firing firing;
    firing.fired = e2e::AlarmTimeNow() + reading_offset * static_cast<int64_t>(kUnitsPerSecond);
    firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
    firing.weekly_minute = firing.this_week_minute;
    if (!world.PrepareHive(firing)) return nullptr;
    return world.Start(
        {"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), late});
  }

  e2e::World world;
  uint64_t due_time = 0;
  SYSTEMTIME due = {};
  SYSTEMTIME next = {};
  int minute = 0;
  int day = 0;
  uint64_t rolled_do_not = 0;
};

TEST_F(AlarmEndToEnd, ARingingOccurrenceRollsOverSchedulesRingsAndEndsOnDismiss) {
  ASSERT_TRUE(world.PrepareHive(RingingFiring()));
  ASSERT_TRUE(world.NotifyAt(due.wYear, due.wMonth, due.wDay, due.wHour, due.wMinute, due.wSecond));

  ASSERT_TRUE(e2e::WaitFor([&] { return !world.ProgramProcesses().empty(); }, 15000))
      << "the service did not start the alert: " << e2e::ReadText(world.service_log);
  const std::vector<unsigned char> ring = e2e::BuiltInRing(kMediumVolume);
  ASSERT_FALSE(ring.empty());
  ASSERT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() >= ring.size(); }, 10000))
      << "no sound reached the device: " << e2e::ReadText(world.service_log);
  EXPECT_EQ(e2e::ReadBytes(world.out_path), ring) << "the built-in sound at the first volume";
  ExpectRolledOverAndScheduled();

  ASSERT_EQ(world.ProgramProcesses().size(), 1u) << "the alert waits for the user";
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 5000));
  EXPECT_EQ(world.SendToAlert(0x0111, 32795), 0);
  EXPECT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 5000))
      << "the alert did not end on Dismiss";
}

TEST_F(AlarmEndToEnd, ASilentOccurrenceRollsOverAndEndsWithoutSound) {
  e2e::Firing firing = RingingFiring();
  firing.do_not = due_time;
  ASSERT_TRUE(world.PrepareHive(firing));
  ASSERT_TRUE(world.NotifyAt(due.wYear, due.wMonth, due.wDay, due.wHour, due.wMinute, due.wSecond));

  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        std::map<std::string, uint32_t> hive = world.HiveDwords();
        return e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo") == ToAlarmTime(next);
      },
      15000, 50))
      << e2e::ReadText(world.service_log);
  EXPECT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 5000))
      << "a silent occurrence ends by itself";
  ExpectRolledOverAndScheduled();
  EXPECT_FALSE(std::filesystem::exists(world.out_path)) << "nothing was played";
}

// A second alarm comes due while the first still rings: the first quits, and the second's
// notifications continue its numbering.
TEST_F(AlarmEndToEnd, ANewerAlertTakesOverWithTheNextNotificationId) {
  std::unique_ptr<e2e::Process> first = StartDueAlert();
  ASSERT_TRUE(first);
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
  ASSERT_EQ(world.SendToAlert(0x0111, 32796), 0) << "snooze: the first alert takes id 1";

  std::unique_ptr<e2e::Process> second = StartDueAlert();
  ASSERT_TRUE(second);
  EXPECT_EQ(first->Wait(15000), 1) << "the first alert ends when the second starts";
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
  std::string answer;
  EXPECT_EQ(world.SendToAlert(0x8006, 0, &answer), 0);
  EXPECT_EQ(answer, "2\n") << "the second alert's id follows the first's current one";
  EXPECT_EQ(second->Wait(5000), 1);
}

}  // namespace

namespace {

// An older alert that no longer answers (here: stopped) holds the new one up only for the
// window layer's bound, never for good: the new alarm still rings.
TEST_F(AlarmEndToEnd, AHungOlderAlertDoesNotKeepTheNewOneFromRinging) {
  std::unique_ptr<e2e::Process> first = StartDueAlert();
  ASSERT_TRUE(first);
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 10000));
  // Stopped only once its ring has sounded and it has set the next alarm: stopped inside that
  // write, it would hold the store the test prepares for the second.
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        return !e2e::PendingLines(world.ServiceList()).empty() &&
               world.HiveDwords()["Quick\\RingOwed"] == 0;
      },
      15000, 20))
      << world.ServiceList();
  std::filesystem::remove(world.out_path);
  ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);

  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<e2e::Process> second = StartDueAlert();
  ASSERT_TRUE(second);
  const std::vector<unsigned char> ring = e2e::BuiltInRing(kMediumVolume);
  EXPECT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() >= ring.size(); }, 60000, 50))
      << "the new alert never rang";
  std::printf("the new alert rang after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
  kill(first->pid(), SIGKILL);
  EXPECT_EQ(first->Wait(5000), -1);
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 15000));
  EXPECT_EQ(world.SendToAlert(0x0111, 32795), 0);
  EXPECT_EQ(second->Wait(5000), 1);
}

}  // namespace

namespace {

// The session names a window system whose display is not there (an exported QT_QPA_PLATFORM
// without its server): the alert still rings, offscreen, and still ends on Dismiss.
TEST_F(AlarmEndToEnd, AnUnreachableNamedWindowSystemStillRings) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::unique_ptr<e2e::Process> alert = StartDueAlert();
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(alert);
  const std::vector<unsigned char> ring = e2e::BuiltInRing(kMediumVolume);
  EXPECT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() >= ring.size(); }, 10000))
      << "the alert did not ring";
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 5000)) << "the alert is gone";
  EXPECT_EQ(world.SendToAlert(0x0111, 32795), 0);
  EXPECT_EQ(alert->Wait(5000), 1);
}

}  // namespace

namespace {

// How late an alarm is, is the service's count of real seconds, but never less than its reading
// lies before now in real time: a reading half an hour behind the clock is on time at the end of a
// spring-forward gap (the zone's own, with the alert's clock under faketime), while in a zone
// without one it is half an hour late whatever the service says; a reading of now can be half an
// hour late.
TEST_F(AlarmEndToEnd, LatenessIsCountedInRealSeconds) {
  struct Case {
    const char* what;
    bool in_gap;
    int64_t reading_offset;
    const char* late;
    bool rings;
  };
  for (const Case& c : {Case{"02:30 at the end of the gap, 03:00", true, 0, "+0", true},
                        Case{"half an hour behind, said on time", false, -1800, "+0", false},
                        Case{"now, said half an hour late", false, 0, "+1800", false}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(world.out_path);
    std::unique_ptr<e2e::Process> alert;
    if (c.in_gap) {
      // 2030-03-31: Berlin's clocks go from 02:00 to 03:00; the alert starts at 03:00:02.
      const uint64_t reading = e2e::AlarmTimeOf(2030, 3, 31, 2, 30, 0);
      e2e::Firing firing;
      firing.fired = reading;
      firing.this_week_minute = firing.weekly_minute = 150;
      ASSERT_TRUE(world.PrepareHive(firing));
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string asan_before = asan ? asan : "";
      setenv("ASAN_OPTIONS",
             (asan_before + (asan_before.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
             1);
      setenv("TZ", "Europe/Berlin", 1);
      setenv("FAKETIME", "@2030-03-31 03:00:02", 1);
      setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
      setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", 1);
      alert = world.Start(
          {"alvora", "AppRunToHandleNotification", e2e::TimeText(reading, 'T'), c.late});
      for (const char* name : {"LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "TZ"}) {
        unsetenv(name);
      }
      if (asan) {
        setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
      } else {
        unsetenv("ASAN_OPTIONS");
      }
    } else {
      alert = StartDueAlert(c.reading_offset, c.late);
    }
    ASSERT_TRUE(alert);
    if (c.rings) {
      EXPECT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 10000));
      ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
      EXPECT_EQ(world.SendToAlert(0x0111, 32795), 0);
    }
    EXPECT_EQ(alert->Wait(10000), 1);
    EXPECT_EQ(std::filesystem::exists(world.out_path), c.rings);
  }
}

}  // namespace
