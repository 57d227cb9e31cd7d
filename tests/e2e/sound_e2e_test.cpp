// SPDX-License-Identifier: GPL-3.0-or-later
// The built alert role always makes sound: whatever lies in the data folder as the current alarm
// sound, and whatever numbers an edited store holds for the series and the snooze, the device
// (ALSA's file plugin) is given a ring, and a snooze comes back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "tests/e2e/e2e_world.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFullVolume = 0xFFFFFFFFu;
constexpr int kHighVolume = 3;  // the volume setting that plays samples as they are
constexpr unsigned kCommand = 0x0111;
constexpr unsigned kDismiss = 32795;
constexpr unsigned kSnooze = 32796;

// A canonical header for 8-bit mono sound at 8000 samples a second (or the format tag and bits
// given), then the samples.
std::vector<unsigned char> Wave(const std::vector<unsigned char>& samples, int tag = 1,
                                int bits = 8) {
  auto put = [](std::vector<unsigned char>& to, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<unsigned char>(value >> (8 * i)));
  };
  const uint32_t align = static_cast<uint32_t>(bits / 8);
  std::vector<unsigned char> file = {'R', 'I', 'F', 'F'};
  put(file, static_cast<uint32_t>(36 + samples.size()), 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(file, 16, 4);
  put(file, static_cast<uint32_t>(tag), 2);
  put(file, 1, 2);
  put(file, 8000, 4);
  put(file, 8000 * align, 4);
  put(file, align, 2);
  put(file, static_cast<uint32_t>(bits), 2);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  put(file, static_cast<uint32_t>(samples.size()), 4);
  file.insert(file.end(), samples.begin(), samples.end());
  return file;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Samples no ring of the built-in sound holds.
std::vector<unsigned char> CustomSamples() {
  std::vector<unsigned char> samples(3001);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned char>(i * 7 + 3);
  return samples;
}

class AlertSoundEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
    data_folder = world.root + "/data/VUQ/Alvora/";
    fs::create_directories(data_folder);
    // Every ring opens the device afresh; without truncation the file plugin gives each opening
    // a file of its own (OUT, OUT.0001, ...), so the rings can be counted.
    std::ofstream(world.root + "/home/.asoundrc")
        << "pcm.!default { type file; slave.pcm \"null\"; file \"" << world.out_path
        << "\"; format \"raw\"; truncate false }\n";
  }

  // The device's files, one per ring; removed before each case.
  std::vector<std::string> RingFiles() {
    std::vector<std::string> files;
    std::error_code error;
    const std::string name = fs::path(world.out_path).filename().string();
    for (const auto& entry : fs::directory_iterator(world.root, error))
      if (entry.path().filename().string().rfind(name, 0) == 0) files.push_back(entry.path());
    return files;
  }

  // Rings that have reached the device in full.
  size_t Rings(size_t ring_bytes) {
    size_t rings = 0;
    std::error_code error;
    for (const std::string& file : RingFiles())
      if (fs::file_size(file, error) >= ring_bytes && !error) ++rings;
    return rings;
  }

  void ForgetRings() {
    for (const std::string& file : RingFiles()) fs::remove(file);
  }

  // An alert of one fired occurrence that rings with these stored numbers.
  bool PrepareAlert(int times, int every) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    e2e::Firing firing;
    // Never later than now: an occurrence whose time has not come is not taken as fired.
    firing.fired = e2e::AlarmTimeOf(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, 0);
    firing.this_week_minute = now.wHour * 60 + now.wMinute;
    firing.weekly_minute = firing.this_week_minute;
    firing.times = times;
    firing.every = every;
    firing.volume = kHighVolume;
    return world.PrepareHive(firing);
  }

  bool SetStored(const char* name, uint32_t value) {
    return world.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v", name, "/t",
                      "REG_DWORD", "/d", std::to_string(value), "/f"}) == 0;
  }

  // Dismisses the alert and waits for its end.
  void Dismiss(e2e::Process& alert) {
    ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 5000)) << "the alert is gone";
    EXPECT_EQ(world.SendToAlert(kCommand, kDismiss), 0);
    EXPECT_NE(alert.Wait(5000), -1) << "the alert did not end on Dismiss";
  }

  e2e::World world;
  std::string data_folder;
};

// Whatever the data folder holds as "CurrentAlarmSound", the first ring reaches the device: the
// custom sound when it can be played, the built-in one otherwise.
TEST_F(AlertSoundEndToEnd, TheAlarmAlwaysMakesSound) {
  const std::vector<unsigned char> custom = CustomSamples();
  const std::vector<unsigned char> builtin = e2e::BuiltInRing(kFullVolume);
  ASSERT_FALSE(builtin.empty());
  const std::string sound = "CurrentAlarmSound.wav";
  std::vector<unsigned char> truncated = Wave(custom);
  truncated.resize(20);

  struct Case {
    const char* what;
    std::function<void(const std::string& folder, const std::string& root)> make;
    bool plays_custom;
  };
  const Case cases[] = {
      {"no custom sound", [](auto&, auto&) {}, false},
      {"a wave file", [&](auto& d, auto&) { Write(d + sound, Wave(custom)); }, true},
      {"a linked wave file",
       [&](auto& d, auto& r) {
         Write(r + "/music.wav", Wave(custom));
         fs::create_symlink(r + "/music.wav", d + sound);
       },
       true},
      {"a FIFO", [&](auto& d, auto&) { ASSERT_EQ(mkfifo((d + sound).c_str(), 0600), 0); }, false},
      {"a folder", [&](auto& d, auto&) { fs::create_directory(d + sound); }, false},
      {"a dangling link", [&](auto& d, auto& r) { fs::create_symlink(r + "/gone.wav", d + sound); },
       false},
      {"a link to itself", [&](auto& d, auto&) { fs::create_symlink(d + sound, d + sound); },
       false},
      {"an empty file", [&](auto& d, auto&) { Write(d + sound, {}); }, false},
      {"a truncated header", [&](auto& d, auto&) { Write(d + sound, truncated); }, false},
      {"no samples", [&](auto& d, auto&) { Write(d + sound, Wave({})); }, false},
      {"floating-point samples", [&](auto& d, auto&) { Write(d + sound, Wave(custom, 3, 32)); },
       false},
      {"24-bit samples", [&](auto& d, auto&) { Write(d + sound, Wave(custom, 1, 24)); }, false},
      {"a device node", [&](auto& d, auto&) { fs::create_symlink("/dev/zero", d + sound); }, false},
      {"a huge file",
       [&](auto& d, auto&) {
         Write(d + sound, Wave(custom));
         fs::resize_file(d + sound, 1ull << 32);
       },
       false},
      // Only an unprivileged user is kept out by the mode; root reads the file and plays it.
      {"an unreadable file",
       [&](auto& d, auto&) {
         Write(d + sound, Wave(custom));
         fs::permissions(d + sound, fs::perms::none);
       },
       geteuid() == 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_folder);
    fs::create_directories(data_folder);
    ForgetRings();
    c.make(data_folder, world.root);
    ASSERT_TRUE(PrepareAlert(1, 60));
    std::unique_ptr<e2e::Process> alert = world.Start({"alvora", "AppRunToHandleNotification"});
    const std::vector<unsigned char>& heard = c.plays_custom ? custom : builtin;
    EXPECT_TRUE(e2e::WaitFor([&] { return Rings(heard.size()) >= 1; }, 10000))
        << "no ring reached the device";
    EXPECT_EQ(e2e::ReadBytes(world.out_path), heard);
    Dismiss(*alert);
  }
}

// Numbers only an edited store can hold: the alert rings with them brought into the range the
// Options dialog accepts (1 to 999), and leaves the store as it was.
TEST_F(AlertSoundEndToEnd, AbsurdStoredNumbersStillRingAndSnoozeBack) {
  const size_t ring = e2e::BuiltInRing(kFullVolume).size();
  ASSERT_GT(ring, 0u);
  struct Case {
    const char* what;
    int times;
    uint32_t every;   // as stored
    uint32_t snooze;  // as stored
    size_t rings;     // rings of the first series
    bool snoozes;     // a snooze is asked for after the series, and must ring again
  };
  const Case cases[] = {
      // Every 0 would restart the sound at the timer's floor: the rings come a second apart.
      {"Every 0", 3, 0, 300, 3, false},
      // Every -1 (65535 in the store's 16 bits) would wait weeks for the second ring.
      {"Every 65535", 2, 0xFFFF, 300, 2, false},
      {"Every -1", 2, 0xFFFFFFFF, 300, 2, false},
      // Snooze -1 or 65535 would never come back.
      {"Snooze -1", 1, 60, 0xFFFFFFFF, 1, true},
      {"Snooze 65535", 1, 60, 0xFFFF, 1, true},
      // Times 0 or below rings once, as does 1.
      {"Times 0", 0, 1, 300, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetRings();
    ASSERT_TRUE(PrepareAlert(c.times, 60));
    ASSERT_TRUE(SetStored("Every", c.every));
    ASSERT_TRUE(SetStored("Snooze", c.snooze));
    std::unique_ptr<e2e::Process> alert = world.Start({"alvora", "AppRunToHandleNotification"});

    ASSERT_TRUE(e2e::WaitFor([&] { return Rings(ring) >= 1; }, 10000)) << "no first ring";
    const auto first = Clock::now();
    EXPECT_TRUE(e2e::WaitFor([&] { return Rings(ring) >= c.rings; },
                             static_cast<int>(2000 * c.rings + 3000)))
        << "the series stopped after " << Rings(ring) << " rings";
    const auto last = Clock::now();
    // The series is over: no ring beyond Times comes, and none came at the timer's floor.
    EXPECT_FALSE(e2e::WaitFor([&] { return Rings(ring) > c.rings; }, 1500))
        << Rings(ring) << " rings";
    // Rings at the timer's floor would come milliseconds apart; a second apart, measured from the
    // first ring's last bytes (which a slow device open delays), leaves more than half a second.
    EXPECT_GE(last - first, std::chrono::milliseconds(500 * static_cast<int>(c.rings - 1)));
    if (c.snoozes) {
      ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 5000));
      EXPECT_EQ(world.SendToAlert(kCommand, kSnooze), 0);
      EXPECT_TRUE(e2e::WaitFor([&] { return Rings(ring) > c.rings; }, 5000))
          << "the snooze never came back";
    }
    Dismiss(*alert);
    // The roll-over saves the settings, which writes a 16-bit field back widened with its sign;
    // the value itself is what the store held.
    std::map<std::string, uint32_t> hive = world.HiveDwords();
    EXPECT_EQ(static_cast<int16_t>(hive["Every"]), static_cast<int16_t>(c.every));
    EXPECT_EQ(static_cast<int16_t>(hive["Snooze"]), static_cast<int16_t>(c.snooze));
    EXPECT_EQ(static_cast<int16_t>(hive["Times"]), static_cast<int16_t>(c.times));
  }
}

}  // namespace
