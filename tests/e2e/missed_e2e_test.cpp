// SPDX-License-Identifier: GPL-3.0-or-later
// Missed occurrences as real processes against the real service, with a notification service of
// the test's own on a private session bus that records what the user is told: a reading older
// than this week's is missed whatever the service's count says and leaves the coming week's
// slots alone; a service that comes back more than a day ahead (under faketime, which also runs
// the alert it starts) finds two alarms passed, tells both in one notice and spends the one-off.
// After each, exactly one notification is pending, for the first alarm after now, and the health
// check says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/e2e/e2e_world.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kMinute = 60 * kUnitsPerSecond;
constexpr uint64_t kDay = 86400 * kUnitsPerSecond;
constexpr uint64_t kWeek = 7 * kDay;

int MinuteOf(uint64_t time) {
  return static_cast<int>(time / kMinute % 1440);
}
int DayOf(uint64_t time) {
  return static_cast<int>(time / kDay % 7);
}

class Missed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    setenv("LANGUAGE", "en", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string address_file = world.root + "/bus.address";
    bus_ = std::make_unique<e2e::Process>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address=1"},
        address_file, world.root + "/bus.err");
    std::string address;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          address = e2e::ReadText(address_file);
          return address.find('\n') != std::string::npos;
        },
        5000))
        << "no session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.substr(0, address.find('\n')).c_str(), 1);
    notices_path_ = world.root + "/notices";
    notices_ = std::make_unique<e2e::Process>(
        std::vector<std::string>{std::string(ALVORA_BUILD_DIR) + "/tests/fake_notifications"},
        notices_path_, world.root + "/notices.err");
    ASSERT_TRUE(e2e::WaitFor([&] { return NoticesText().find("ready\n") == 0; }, 5000));
    ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  }
  void TearDown() override {
    world.KillProgramProcesses();
    world.StopService();
    notices_.reset();
    bus_.reset();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "LANGUAGE", "LC_ALL"}) unsetenv(name);
  }

  std::string NoticesText() { return e2e::ReadText(notices_path_); }
  int Count(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      ++count;
    }
    return count;
  }

  // One slot of a column ("Weekly", "ThisWeek") of the day.
  void SetSlot(const char* column, int day, int active, int minute) {
    const std::string key = std::string("HKCU\\Software\\VUQ\\Alvora\\") + column;
    const std::string d = std::to_string(day);
    ASSERT_EQ(world.Run({"alvora-reg", "add", key, "/v", "Active" + d, "/t", "REG_DWORD", "/d",
                         std::to_string(active), "/f"}),
              0);
    ASSERT_EQ(world.Run({"alvora-reg", "add", key, "/v", "Minute" + d, "/t", "REG_DWORD", "/d",
                         std::to_string(minute), "/f"}),
              0);
  }

  // No slot active but those the test sets, nothing handled yet.
  void EmptyHive() {
    e2e::Firing nothing;
    nothing.fired = 0;
    ASSERT_TRUE(world.PrepareHive(nothing));
  }

  // The one pending notification is at `at`, under the handle the hive records, and the health
  // check says it will ring then.
  void ExpectOnlyPending(uint64_t at) {
    ASSERT_TRUE(
        e2e::WaitFor([&] { return e2e::PendingLines(world.ServiceList()).size() == 1; }, 10000))
        << world.ServiceList();
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), at);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_EQ(pending[0].rfind(
                  std::to_string(hive["Quick\\AlarmHandle"]) + "\t" + e2e::TimeText(at) + "\t", 0),
              0u)
        << pending[0];
    std::string said;
    EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &said), 0) << said;
    EXPECT_NE(said.find("An alarm set now will ring."), std::string::npos) << said;
    EXPECT_NE(said.find(e2e::TimeText(at).substr(0, 16)), std::string::npos) << said;
  }

  e2e::World world;
  std::unique_ptr<e2e::Process> bus_;
  std::unique_ptr<e2e::Process> notices_;
  std::string notices_path_;
};

// A one-off for the coming weekday of nine days ago, set and scheduled; then that weekday's reading
// of nine days ago comes with "+0", on the command line or as a notification the service is asked
// for (due at once, so the service says "+0" too). Nothing rings, the one-off stays for the coming
// week, the alarm stays set as it was, and the user is told of the missed reading.
TEST_F(Missed, AReadingNineDaysOldRingsNothingAndLeavesTheComingWeek) {
  for (bool through_service : {false, true}) {
    SCOPED_TRACE(through_service ? "through the service" : "on the command line");
    std::filesystem::remove(world.out_path);
    const uint64_t now = e2e::AlarmTimeNow() / kMinute * kMinute;
    const uint64_t stale = now - 9 * kDay;
    const uint64_t coming = stale + 2 * kWeek;  // the same weekday five days ahead
    EmptyHive();
    SetSlot("ThisWeek", DayOf(stale), 1, MinuteOf(stale));
    ASSERT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    ExpectOnlyPending(coming);
    const uint32_t handle = world.HiveDwords()["Quick\\AlarmHandle"];
    const int told_before = Count(NoticesText(), "\tMissed alarm\t");

    const std::string reading = e2e::TimeText(stale, 'T');
    if (through_service) {
      ASSERT_TRUE(world.NotifyAt(std::stoi(reading.substr(0, 4)), std::stoi(reading.substr(5, 2)),
                                 std::stoi(reading.substr(8, 2)), std::stoi(reading.substr(11, 2)),
                                 std::stoi(reading.substr(14, 2)),
                                 std::stoi(reading.substr(17, 2))));
      ASSERT_TRUE(e2e::WaitFor(
          [&] {
            return Count(NoticesText(), "\tMissed alarm\t") > told_before &&
                   world.ProgramProcesses().empty();
          },
          15000))
          << e2e::ReadText(world.service_log);
    } else {
      EXPECT_EQ(world.Run({"alvora", "AppRunToHandleNotification", reading, "+0"}), 1)
          << "it rang: the alert waits for the user";
    }
    EXPECT_EQ(world.SoundedBytes(), 0u) << "it rang";
    EXPECT_EQ(Count(NoticesText(), "\tMissed alarm\t"), told_before + 1) << NoticesText();
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(hive["ThisWeek\\Active" + std::to_string(DayOf(stale))], 1u)
        << "the coming week's one-off was spent";
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), 0u);
    ExpectOnlyPending(coming);
    EXPECT_EQ(world.HiveDwords()["Quick\\AlarmHandle"], handle);
    world.KillProgramProcesses();
  }
}

// A weekly alarm two minutes ahead and a one-off a day after it, set and scheduled; the service
// goes away and comes back 25 hours ahead: it starts the first, a day late. One notice names both,
// the one-off is spent (not carried a week), and the next alarm is the weekly one a week on.
TEST_F(Missed, TheClockAheadOverTwoAlarmsTellsBothAndSpendsTheOneOff) {
  const uint64_t first = (e2e::AlarmTimeNow() / kMinute + 2) * kMinute;
  const uint64_t second = first + kDay;
  EmptyHive();
  SetSlot("Weekly", DayOf(first), 1, MinuteOf(first));
  SetSlot("ThisWeek", DayOf(first), 1, MinuteOf(first));
  SetSlot("ThisWeek", DayOf(second), 1, MinuteOf(second));
  ASSERT_EQ(world.Run({"alvora", "JustRegister"}), 1);
  ExpectOnlyPending(first);
  world.StopService();

  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_before = asan ? asan : "";
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  // A sanitized build wants its runtime first; the preloaded clock comes before it here.
  setenv("ASAN_OPTIONS",
         (asan_before + (asan_before.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  const bool started = world.StartService({"/usr/bin/faketime", "-f", "+90000s"});
  if (asan) {
    setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
  ASSERT_TRUE(started) << e2e::ReadText(world.service_log);
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        return Count(NoticesText(), "\tMissed alarm\t") > 0 && world.ProgramProcesses().empty();
      },
      20000))
      << e2e::ReadText(world.service_log);
  const std::string notices = NoticesText();
  EXPECT_EQ(Count(notices, "\tMissed alarm\t"), 1) << notices;
  EXPECT_EQ(Count(notices, "did not ring"), 2) << "both alarms are named: " << notices;
  EXPECT_EQ(world.SoundedBytes(), 0u);
  std::map<std::string, uint32_t> hive = world.HiveDwords();
  EXPECT_EQ(hive["ThisWeek\\Active" + std::to_string(DayOf(second))], 0u)
      << "the passed one-off is carried a week";
  EXPECT_EQ(hive["ThisWeek\\Active" + std::to_string(DayOf(first))], 1u);
  EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), first);
  ExpectOnlyPending(first + kWeek);
}

}  // namespace
