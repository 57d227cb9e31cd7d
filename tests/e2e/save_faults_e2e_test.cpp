// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role killed at each write of its bookkeeping to the hive - the roll-over's save and
// the Quick values of the next alarm - as real processes against the real service: strace's fault
// injection kills it at the n-th call of each writing system call on the hive's files, for every n
// a plain run makes. The service starts it again (the new start no longer under strace), and after
// each kill the day is rolled over once, one notification is pending, the alarm rang once and the
// hive is whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/e2e/fake_clock.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
const char* const kStrace = "/usr/bin/strace";
// What writes to a file: SQLite's pages and log frames, its syncs and the log's truncation.
const char* const kWriteCalls = "pwrite64,write,fdatasync,fsync,ftruncate";

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    clock_ = std::make_unique<e2e::FakeClock>(world.root + "/clock");
    ASSERT_TRUE(world.StartService());
    db_ = world.root + "/config/alvora/registry.db";
    wrapper_ = world.root + "/alert-under-strace";
    marker_ = world.root + "/straced";
    trace_ = world.root + "/trace";
  }

  // The notification's program: its first start runs the alert role under strace (tracing the
  // hive's writes, killed at the one given), every later start is the program itself. strace -D
  // keeps the alert the service's own child, so the service sees how it ended.
  void WriteWrapper(const std::string& inject) {
    std::string hive_paths;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      hive_paths += " -P '" + db_ + suffix + "'";
    }
    // The alert runs between two moves of the fake clock: it reads the clock's file once, not at
    // every reading of the time, each of which strace would stop on.
    std::ofstream(wrapper_) << "#!/bin/sh\n"
                            << "unset FAKETIME_NO_CACHE\n"
                            << "[ -e '" << marker_ << "' ] && exec '" << ALVORA_BUILD_DIR
                            << "/alvora' \"$@\"\n"
                            << ": > '" << marker_ << "'\n"
                            << "exec " << kStrace << " -D -f -qq -o '" << trace_
                            << "' -e trace=" << kWriteCalls << hive_paths
                            << (inject.empty() ? "" : " -e inject=" + inject) << " '"
                            << ALVORA_BUILD_DIR << "/alvora' \"$@\"\n";
    std::filesystem::permissions(wrapper_, std::filesystem::perms::owner_all);
    std::filesystem::remove(marker_);
    std::filesystem::remove(trace_);
  }

  // How many calls of each kind the traced start made on the hive.
  std::map<std::string, int> TracedCalls() {
    std::map<std::string, int> calls;
    std::istringstream lines(e2e::ReadText(trace_));
    const std::regex call(R"(^\d+\s+(\w+)\()");
    std::smatch found;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, found, call)) ++calls[found[1]];
    }
    return calls;
  }

  uint64_t Rung() { return world.SoundedBytes(); }

  // Once it has sounded: a dismissal before the first sample reached the device would leave no
  // trace of the ring.
  void DismissIfRinging() {
    if (Rung() == 0) return;
    if (world.AlertListed()) world.SendToAlert(273, 32795);
  }

  // A one-off alarm of this week two seconds ahead whose day has its weekly alarm a minute later:
  // the roll-over moves the day to that minute and passes it over, so a second roll-over of the
  // same occurrence would show (it would ring a second time). Pending as its last schedule left
  // it, started through the wrapper.
  struct Armed {
    uint64_t due = 0;
    uint64_t weekly = 0;  // the day's weekly alarm, the next one to be set
    int day = 0;
    int weekly_minute = 0;
  };
  Armed Arm() {
    // Not in the last seconds of a minute (the clock is moved on from them): the weekly alarm must
    // still be to come at the end.
    if (clock_->Time() % 60 >= 50) clock_->MoveToSecond(10);
    Armed armed;
    armed.due = clock_->AlarmTimeNow() + 2 * kUnitsPerSecond;
    const int minute = static_cast<int>(armed.due / kUnitsPerSecond / 60 % 1440);
    armed.weekly_minute = (minute + 1) % 1440;
    armed.day = static_cast<int>(armed.due / kUnitsPerSecond / 86400 % 7);
    const uint64_t day_start = armed.due / kUnitsPerSecond / 86400 * 86400 * kUnitsPerSecond;
    armed.weekly = day_start + armed.weekly_minute * 60ull * kUnitsPerSecond;
    const uint32_t last = world.HiveDwords()["Quick\\AlarmHandle"];
    e2e::Firing firing;
    firing.fired = armed.due;
    firing.this_week_minute = minute;
    firing.weekly_minute = armed.weekly_minute;
    EXPECT_TRUE(world.PrepareHive(firing));
    const std::string when = e2e::TimeText(armed.due, 'T');
    uint32_t handle = 0;
    EXPECT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last,
                               &handle, wrapper_));
    world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "AlarmHandle", "/t",
               "REG_DWORD", "/d", std::to_string(handle), "/f"});
    return armed;
  }

  // Until the chain holds again (the day's weekly alarm pending in place of the due one) and no
  // alert runs; a ringing one is dismissed.
  bool Settled(const Armed& armed) {
    return e2e::WaitFor(
        [&] {
          DismissIfRinging();
          const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
          return world.ProgramProcesses().empty() && pending.size() == 1 &&
                 pending[0].find("\t" + e2e::TimeText(armed.weekly) + "\t") != std::string::npos;
        },
        15000, 100);
  }

  std::string IntegrityCheck() {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
  }

  void ExpectRolledOverOnce(const Armed& armed) {
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    const std::string d = std::to_string(armed.day);
    EXPECT_EQ(hive["ThisWeek\\Active" + d], 1u);
    EXPECT_EQ(hive["ThisWeek\\Minute" + d], static_cast<uint32_t>(armed.weekly_minute));
    EXPECT_EQ(e2e::Halves(hive, "DoNotHi", "DoNotLo"), armed.weekly) << "passed over";
    EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), armed.weekly);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    // The handle may not have been recorded (a kill at its write): the next schedule finds the
    // program's own notification all the same.
    if (hive["Quick\\AlarmHandle"] != 0) {
      EXPECT_EQ(pending[0].rfind(std::to_string(hive["Quick\\AlarmHandle"]) + "\t", 0), 0u)
          << pending[0];
    }
    EXPECT_EQ(IntegrityCheck(), "ok");
  }

  e2e::World world;
  std::unique_ptr<e2e::FakeClock> clock_;
  std::string db_, wrapper_, marker_, trace_;
};

TEST_F(SaveFaults, KilledAtEachWriteOfItsBookkeepingTheDayRollsOverOnceAndOneAlarmIsPending) {
  const uint64_t one_ring = e2e::BuiltInRing(2).size();
  ASSERT_GT(one_ring, 0u);
  // A plain traced run: which writes the bookkeeping makes, and that it rings once.
  WriteWrapper("");
  Armed armed = Arm();
  ASSERT_TRUE(Settled(armed)) << e2e::ReadText(world.service_log) << e2e::ReadText(trace_);
  const std::map<std::string, int> calls = TracedCalls();
  if (calls.empty()) GTEST_SKIP() << "strace could not trace here: " << e2e::ReadText(trace_);
  EXPECT_EQ(Rung(), one_ring);
  ExpectRolledOverOnce(armed);

  int kills = 0;
  for (const auto& [call, count] : calls) {
    for (int nth = 1; nth <= count; ++nth) {
      const std::string where = call + " " + std::to_string(nth) + " of " + std::to_string(count);
      SCOPED_TRACE(where);
      std::filesystem::remove(world.out_path);
      WriteWrapper(call + ":signal=KILL:when=" + std::to_string(nth));
      armed = Arm();
      ASSERT_TRUE(Settled(armed)) << e2e::ReadText(world.service_log) << e2e::ReadText(trace_);
      // strace notes the kill on its own time, after the service may have seen it.
      const bool killed = e2e::WaitFor(
          [&] { return e2e::ReadText(trace_).find("+++ killed by SIGKILL") != std::string::npos; },
          3000);
      kills += killed;
      // Once for two starts: a kill after the roll-over's commit and before the ring has sounded
      // leaves the ring owed to the second start; after it, nothing is owed.
      EXPECT_EQ(Rung(), one_ring) << (Rung() > one_ring ? "rang twice" : "the ring was lost");
      ExpectRolledOverOnce(armed);
      std::printf("killed at %s: %s\n", where.c_str(), killed ? "killed" : "not reached");
    }
  }
  // Most writes of a plain run are met again (the last ones, the log's checkpoint, not always).
  EXPECT_GT(kills, 0);
  std::printf("%d kills\n", kills);
}

}  // namespace
