// SPDX-License-Identifier: GPL-3.0-or-later
// The current custom alarm sound: a chosen file copied or linked into the data folder in one
// step, earlier sounds removed, a failure leaving the earlier sound as it was, and the alert's
// path finding and opening what was chosen.
#include "ui/dialogs/current_sound.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert/sound_file.h"
#include "alert/wave_source.h"
#include "app/data_folder.h"
#include "platform/base/error.h"
#include "platform/base/file.h"

namespace {

namespace fs = std::filesystem;

// A playable 16-bit mono wave file of the given rate with a few frames.
std::string Wave(uint32_t rate, size_t frames = 64) {
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(frames * 2);
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\x10');
}

class CurrentSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-sound-XXXXXX";
    root = mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
      setenv(name, root.c_str(), 1);
    fs::create_directories(root + "/data");
    fs::create_directories(root + "/Music");
    sounds = root + "/data/VUQ/Alvora/";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = root + "/Music/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  }
  // Every name in the data folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (fs::exists(sounds))
      for (const auto& entry : fs::directory_iterator(sounds))
        names.insert(entry.path().filename().string());
    return names;
  }
  BOOL Choose(const std::string& path, BOOL link) {
    return SetCurrentSoundFile(nullptr, alvora::FromPosixPath(path).c_str(), link);
  }
  // What the alert would play: the found sound's rate as the wave source reads it, or 0.
  static DWORD AlertRate() {
    WCHAR path[MAX_PATH];
    if (!FindCurrentSound(nullptr, path)) return 0;
    WaveSource source;
    const int opened = source.OpenFile(path);
    const DWORD rate = opened ? source.Format.nSamplesPerSec : 0;
    source.Close();
    return rate;
  }

  std::string root, sounds;
};

TEST_F(CurrentSoundTest, ACopyReplacesEveryEarlierSoundAndTheAlertPlaysIt) {
  EXPECT_EQ(AlertRate(), 0u) << "the built-in sound while none is chosen";
  ASSERT_TRUE(Choose(Put("Old.wav", Wave(8000)), FALSE));
  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.wav"}));
  EXPECT_EQ(AlertRate(), 8000u);

  std::ofstream(sounds + "CurrentAlarmSound.mp3") << "stale";
  const std::string chosen = Put("Alarm.WAV", Wave(22050));
  ASSERT_TRUE(Choose(chosen, FALSE));
  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.WAV"}));
  EXPECT_FALSE(fs::is_symlink(sounds + "CurrentAlarmSound.WAV"));
  EXPECT_EQ(Read(sounds + "CurrentAlarmSound.WAV"), Read(chosen));
  EXPECT_EQ(AlertRate(), 22050u);

  // The copy is the program's own: the original may go.
  fs::remove(chosen);
  EXPECT_EQ(AlertRate(), 22050u);

  // The current sound chosen again (Browse into the data folder) stays as it is.
  ASSERT_TRUE(Choose(sounds + "CurrentAlarmSound.WAV", FALSE));
  EXPECT_EQ(AlertRate(), 22050u);
  ASSERT_TRUE(Choose(sounds + "CurrentAlarmSound.WAV", TRUE));
  EXPECT_FALSE(fs::is_symlink(sounds + "CurrentAlarmSound.WAV"));
  EXPECT_EQ(AlertRate(), 22050u);
}

TEST_F(CurrentSoundTest, ALinkPointsAtTheChosenFileAndACopyReplacesTheLinkNotItsFile) {
  const std::string chosen = Put("Linked sound.wav", Wave(11025));
  ASSERT_TRUE(Choose(chosen, TRUE));
  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.wav"}));
  ASSERT_TRUE(fs::is_symlink(sounds + "CurrentAlarmSound.wav"));
  EXPECT_EQ(fs::read_symlink(sounds + "CurrentAlarmSound.wav"), chosen);
  EXPECT_EQ(AlertRate(), 11025u);

  // A file without an extension is kept as a wave file.
  ASSERT_TRUE(Choose(Put("beep", Wave(16000)), FALSE));
  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.wav"}));
  EXPECT_EQ(AlertRate(), 16000u);
  EXPECT_EQ(Read(chosen), Wave(11025)) << "the linked file is not overwritten by the copy";
}

TEST_F(CurrentSoundTest, AFailedCopyOrLinkKeepsTheEarlierSound) {
  ASSERT_TRUE(Choose(Put("Old.wav", Wave(8000)), FALSE));
  const std::string before = Read(sounds + "CurrentAlarmSound.wav");
  fs::create_directory(root + "/Music/Folder.wav");
  mkfifo((root + "/Music/Pipe.wav").c_str(), 0600);

  const std::string refused[] = {root + "/Music/Missing.wav", root + "/Music/Folder.wav",
                                 root + "/Music/Pipe.wav"};
  for (const std::string& path : refused) {
    for (BOOL link : {FALSE, TRUE}) {
      SetLastError(ERROR_SUCCESS);
      EXPECT_FALSE(Choose(path, link)) << path << " link " << link;
      EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
  }

  // A copy whose writing fails half-way (as on a full disk): the file-size limit makes the write
  // fail with the same cleanup path, without a disk to fill.
  const std::string large = Put("Long.wav", Wave(44100, 200000));
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const BOOL copied = Choose(large, FALSE);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(copied);

  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.wav"})) << "no half-made file";
  EXPECT_EQ(Read(sounds + "CurrentAlarmSound.wav"), before);
  EXPECT_EQ(AlertRate(), 8000u);
}

TEST_F(CurrentSoundTest, DefaultRemovesEveryCurrentSoundWhateverItsName) {
  DeleteCurrentSoundFiles(nullptr);  // no data folder: nothing to do
  ASSERT_TRUE(Choose(Put("a.wav", Wave(8000)), TRUE));
  for (const char* name : {"CurrentAlarmSound.mp3", "CurrentAlarmSound.ogg",
                           "CurrentAlarmSound.\xff", "CurrentAlarmSoundX.wav", "Other.wav"}) {
    std::ofstream(sounds + name) << "x";
  }
  DeleteCurrentSoundFiles(nullptr);
  // A name that is no UTF-8 cannot be named back and stays; it does not hold the others up.
  EXPECT_EQ(Names(), (std::set<std::string>{"CurrentAlarmSound.\xff", "CurrentAlarmSoundX.wav",
                                            "Other.wav"}));
  EXPECT_TRUE(fs::exists(root + "/Music/a.wav")) << "a link goes, not what it points to";
}

}  // namespace
