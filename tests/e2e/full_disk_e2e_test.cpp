// SPDX-License-Identifier: GPL-3.0-or-later
// A full disk never silently ends the chain of alarms, as real processes against the real service:
// the service's state folder or the hive on a small tmpfs that is filled to the last byte when the
// alarm rings. Needs the right to mount (root in CI); skipped without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/own_namespace.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr uint64_t kWeek = 7ull * 86400 * kUnitsPerSecond;

constexpr const char* kNotDurableTitle = "Alarm not saved";

class FullDisk : public ::testing::Test {
 protected:
  // A session bus of the world's own with the test notification service on it, so that what the
  // program tells the user is seen (and no desktop's own service sees it); in English.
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
  }
  void TearDown() override {
    world.KillProgramProcesses();
    world.StopService();
    notices_.reset();
    bus_.reset();
    for (const std::string& point : mounted_) umount2(point.c_str(), MNT_DETACH);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "LANGUAGE", "LC_ALL"}) unsetenv(name);
  }

  // What the notification service was given: its lines after "ready".
  std::string NoticesText() { return e2e::ReadText(notices_path_); }
  int NoticesTitled(const std::string& title) {
    std::istringstream lines(NoticesText());
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
      count += line.find("\t" + title + "\t") != std::string::npos;
    }
    return count;
  }

  // A small file system of its own at folder (which is emptied), or a skip.
  // In a mount namespace of the test's own, as any user may.
  bool MountSmall(const std::string& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string why;
    if (!test_support::EnterOwnMountNamespace(&why)) {
      ADD_FAILURE() << why;
      return false;
    }
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0) {
      ADD_FAILURE() << "cannot mount a tmpfs: " << std::strerror(errno);
      return false;
    }
    mounted_.push_back(folder);
    return true;
  }

  // Writes a filler until the file system has no byte left; removing it frees the space.
  void Fill(const std::string& folder) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }

  // A weekly alarm due in two seconds, pending as its last schedule left it; unrecorded, the hive
  // holds no handle for it (its write failed).
  uint64_t Arm(bool recorded = true) {
    const uint64_t due = e2e::AlarmTimeNow() + 2 * kUnitsPerSecond;
    const uint32_t last = world.HiveDwords()["Quick\\AlarmHandle"];
    e2e::Firing firing;
    firing.fired = due;
    const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
    firing.this_week_minute = minute;
    firing.weekly_minute = minute;
    EXPECT_TRUE(world.PrepareHive(firing));
    const std::string when = e2e::TimeText(due, 'T');
    uint32_t handle = 0;
    EXPECT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last,
                               &handle));
    world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "AlarmHandle", "/t",
               "REG_DWORD", "/d", std::to_string(recorded ? handle : 0), "/f"});
    return due;
  }

  void RingAndDismiss() {
    ASSERT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() > 0; }, 15000))
        << e2e::ReadText(world.service_log);
    ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
    world.SendToAlert(273, 32795);
    ASSERT_TRUE(e2e::WaitFor([&] { return world.ProgramProcesses().empty(); }, 15000));
  }

  static std::string NextWeek(uint64_t due) {
    return e2e::TimeText((due / kUnitsPerSecond / 60 * 60) * kUnitsPerSecond + kWeek);
  }

  e2e::World world;
  std::vector<std::string> mounted_;
  std::unique_ptr<e2e::Process> bus_;
  std::unique_ptr<e2e::Process> notices_;
  std::string notices_path_;
};

// The alarm rings and the next one is set although the service cannot write it; a login says the
// true reason, not that the device cannot schedule; freed space gets it written.
TEST_F(FullDisk, TheServicesStateFolderFullKeepsTheNextAlarmAndSaysWhy) {
  const std::string state = world.root + "/state";
  ASSERT_TRUE(MountSmall(state));
  ASSERT_TRUE(world.StartService());
  const uint64_t due = Arm();
  Fill(state);
  RingAndDismiss();
  std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
  ASSERT_EQ(pending.size(), 1u) << world.ServiceList() << e2e::ReadText(world.service_log);
  EXPECT_NE(pending[0].find("\t" + NextWeek(due) + "\t"), std::string::npos) << pending[0];
  EXPECT_NE(e2e::ReadText(world.service_log).find("kept in memory"), std::string::npos);

  EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
  const std::string said = e2e::ReadText(world.root + "/run.err");
  EXPECT_EQ(said.find("does not support"), std::string::npos) << said;
  EXPECT_EQ(e2e::PendingLines(world.ServiceList()).size(), 1u) << world.ServiceList();

  std::filesystem::remove(state + "/filler");
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        return e2e::ReadText(state + "/alvora/notifyd.state").find(NextWeek(due).substr(0, 10)) !=
               std::string::npos;
      },
      10000))
      << e2e::ReadText(world.service_log);
  // What the file holds is what a restarted service serves.
  world.StopService();
  ASSERT_TRUE(world.StartService());
  EXPECT_EQ(e2e::PendingLines(world.ServiceList()), pending);
}

// The user hears once, by a desktop notice, that alarms set on the full disk would not survive a
// restart: from the alert that meets it first (after its ring has sounded), not again from later
// alarms or logins of the same spell, and again once the state was written and the disk filled
// anew.
TEST_F(FullDisk, TheUserIsToldOnceASpellThatAlarmsAreNotDurable) {
  const std::string state = world.root + "/state";
  ASSERT_TRUE(MountSmall(state));
  ASSERT_TRUE(world.StartService());
  const auto told = [&](int count) {
    return e2e::WaitFor([&] { return NoticesTitled(kNotDurableTitle) == count; }, 8000);
  };
  for (int spell = 1; spell <= 2; ++spell) {
    SCOPED_TRACE("spell " + std::to_string(spell));
    for (int alarm = 0; alarm < 2; ++alarm) {
      std::filesystem::remove(world.out_path);
      Arm();
      if (alarm == 0) Fill(state);
      RingAndDismiss();
      ASSERT_TRUE(told(spell)) << NoticesText() << e2e::ReadText(world.service_log);
    }
    EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    EXPECT_TRUE(told(spell));
    EXPECT_NE(NoticesText().find(
                  "the disk holding the alarm service's state is full: the alarm will be lost"),
              std::string::npos)
        << NoticesText();
    // Space comes back and the state is written: the spell ends.
    std::filesystem::remove(state + "/filler");
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          const std::string log = e2e::ReadText(world.service_log);
          int written = 0;
          for (size_t at = log.find("written again"); at != std::string::npos;
               at = log.find("written again", at + 1)) {
            ++written;
          }
          return written == spell;
        },
        10000))
        << e2e::ReadText(world.service_log);
  }
  EXPECT_EQ(NoticesTitled(kNotDurableTitle), 2) << NoticesText();
}

// The roll-over and the handle cannot be stored: the alarm rings, the next one is set, and logins
// afterwards replace it rather than add one each - whether the hive still names the notification
// that fired (a stale handle) or names none (its earlier write failed too).
TEST_F(FullDisk, TheHiveFullStillSetsOneNextAlarmThatLoginsReplace) {
  const std::string config = world.root + "/config";
  ASSERT_TRUE(MountSmall(config));
  ASSERT_TRUE(world.StartService());
  for (bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "the fired handle recorded" : "no handle recorded");
    std::filesystem::remove(config + "/filler");
    std::filesystem::remove(world.out_path);
    const uint64_t due = Arm(recorded);
    Fill(config);
    RingAndDismiss();
    for (int login = 0; login < 2; ++login) EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_NE(pending[0].find("\t" + NextWeek(due) + "\t"), std::string::npos) << pending[0];
    // The next round's alarm takes this one's place.
    std::filesystem::remove(config + "/filler");
    world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "AlarmHandle", "/t",
               "REG_DWORD", "/d", pending[0].substr(0, pending[0].find('\t')), "/f"});
  }
}

// An alarm set while the hive's disk was full (a tick in the window: the service has it, the hive
// neither the slot nor the Quick values) rings at its time; the check says that the store cannot
// take a save.
TEST_F(FullDisk, AnAlarmTheFullHiveCouldNotTakeRingsAtItsTime) {
  const std::string config = world.root + "/config";
  ASSERT_TRUE(MountSmall(config));
  ASSERT_TRUE(world.StartService());
  const uint64_t due = e2e::AlarmTimeNow() + 3 * kUnitsPerSecond;
  e2e::Firing before;  // the hive as it was before the tick: no slot, an older alarm recorded
  before.fired = due - kWeek;
  ASSERT_TRUE(world.PrepareHive(before));
  Fill(config);
  const std::string when = e2e::TimeText(due, 'T');
  ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                             std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                             std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2))));
  std::string said;
  EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &said), 1) << said;
  EXPECT_NE(said.find("is full: a change of the settings made now is not kept"), std::string::npos)
      << said;
  RingAndDismiss();
}

// A damaged hive - cut to half, or garbage - silences nothing: a login leaves the pending alarm
// as it is, the alarm rings at its time (with the defaults) and the chain goes on a week later,
// the user is told once, the file is kept as it was with a copy aside, and the check fails on it.
TEST_F(FullDisk, ADamagedHiveKeepsThePendingAlarmAndIsKeptAside) {
  ASSERT_TRUE(world.StartService());
  const std::string db = world.root + "/config/alvora/registry.db";
  uint32_t last = 0;  // the round before's next alarm, which this round's takes the place of
  for (const bool garbage : {false, true}) {
    SCOPED_TRACE(garbage ? "garbage" : "cut to half");
    for (const char* suffix : {"", "-wal", "-shm", ".bad", ".bad-wal", ".bad-shm"}) {
      std::filesystem::remove(db + suffix);
    }
    const int seen_before = NoticesTitled("Alarm settings damaged");
    const uint64_t due = e2e::AlarmTimeNow() + 6 * kUnitsPerSecond;
    e2e::Firing firing;
    firing.fired = due;
    const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
    firing.this_week_minute = minute;
    firing.weekly_minute = minute;
    ASSERT_TRUE(world.PrepareHive(firing));
    const std::string when = e2e::TimeText(due, 'T');
    ASSERT_TRUE(world.NotifyAt(std::stoi(when.substr(0, 4)), std::stoi(when.substr(5, 2)),
                               std::stoi(when.substr(8, 2)), std::stoi(when.substr(11, 2)),
                               std::stoi(when.substr(14, 2)), std::stoi(when.substr(17, 2)), last));
    std::vector<unsigned char> bytes = e2e::ReadBytes(db);
    ASSERT_GT(bytes.size(), 4096u);
    if (garbage) {
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    } else {
      bytes.resize(bytes.size() / 2);
    }
    {
      const int fd = open(db.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    }
    for (int login = 0; login < 2; ++login) EXPECT_EQ(world.Run({"alvora", "JustRegister"}), 1);
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(pending.size(), 1u) << world.ServiceList();
    EXPECT_NE(pending[0].find("\t" + e2e::TimeText(due) + "\t"), std::string::npos) << pending[0];
    std::string said;
    EXPECT_EQ(world.Run({"alvora-notifyd", "check"}, &said), 1) << said;
    EXPECT_NE(said.find("store     " + db + " cannot be read"), std::string::npos) << said;
    EXPECT_NE(said.find("a copy is kept as " + db + ".bad"), std::string::npos) << said;
    RingAndDismiss();
    const std::vector<std::string> after = e2e::PendingLines(world.ServiceList());
    ASSERT_EQ(after.size(), 1u) << world.ServiceList();
    EXPECT_NE(after[0].find("\t" + NextWeek(due) + "\t"), std::string::npos) << after[0];
    last = static_cast<uint32_t>(std::stoul(after[0].substr(0, after[0].find('\t'))));
    EXPECT_EQ(e2e::ReadBytes(db), bytes) << "the damaged file is never written";
    EXPECT_EQ(e2e::ReadBytes(db + ".bad"), bytes) << "its copy aside";
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return NoticesTitled("Alarm settings damaged") == seen_before + 1; }, 5000))
        << NoticesText();
    EXPECT_EQ(NoticesTitled("Alarm settings damaged"), seen_before + 1) << NoticesText();
  }
}

}  // namespace
