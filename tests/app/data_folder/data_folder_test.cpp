// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder below $XDG_DATA_HOME and the lookup of the current custom alarm sound in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/data_folder.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder in /tmp and points the home and XDG variables into it, so the
// lookups stay away from the user's own files. The data home exists, but nothing below it does.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X's in place.
    char pattern[] = "/tmp/alvora-data-XXXXXX";
    root = mkdtemp(pattern);
    data_home = root + "/data";
    fs::create_directory(data_home);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      setenv(name, root.c_str(), 1);
    }
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed removal cannot break the
    // teardown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::u16string Expected(const std::string& posix) { return alvora::FromPosixPath(posix); }
  void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  std::string root, data_home;
};

TEST_F(DataFolderTest, GetDataFolderMakesTheFoldersOnlyWhenAsked) {
  WCHAR buffer[MAX_PATH];
  const std::u16string expected = Expected(data_home + "/VUQ/Alvora/");
  buffer[0] = u'?';
  // FALSE asks only for the path: the result tells whether the folder exists, while the buffer is
  // filled even when it does not.
  EXPECT_FALSE(GetDataFolder(nullptr, u"Alvora", buffer, FALSE));
  EXPECT_EQ(std::u16string(buffer), expected) << "the path is given either way";
  EXPECT_FALSE(fs::exists(data_home + "/VUQ"));

  EXPECT_TRUE(GetDataFolder(nullptr, u"Alvora", buffer, TRUE));
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_TRUE(fs::is_directory(data_home + "/VUQ/Alvora"));
  // With the folder now in place, the call that failed at first succeeds without being asked to
  // create anything.
  EXPECT_TRUE(GetDataFolder(nullptr, u"Alvora", buffer, FALSE));

  // A file where the folder should be is no folder.
  Touch(data_home + "/VUQ/Other");
  EXPECT_FALSE(GetDataFolder(nullptr, u"Other", buffer, TRUE));
}

TEST_F(DataFolderTest, APathThatDoesNotFitIsRefused) {
  // Grows by 11 characters a round: from 28 for the data home to 259 after 21 rounds. The 12 of
  // "/VUQ/Alvora/" would make 271, more than MAX_PATH (260) holds with its terminator.
  std::string deep = data_home;
  while (deep.size() < 250) deep += "/abcdefghij";
  fs::create_directories(deep);
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  WCHAR buffer[MAX_PATH];
  EXPECT_FALSE(GetDataFolder(nullptr, u"Alvora", buffer, TRUE));
  // A path that does not fit leaves an empty string, unlike a folder that is merely missing, whose
  // path is still given.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(fs::exists(deep + "/VUQ/Alvora"));
  EXPECT_FALSE(GetCurrentSoundPath(nullptr, buffer));
}

TEST_F(DataFolderTest, AnApplicationDataFolderThatFillsTheBufferIsRefusedWithoutOverrun) {
  // 259 units: SHGetSpecialFolderPath gives it, and the backslash after it would be the 261st.
  std::string full = data_home + "/";
  // The data home and its slash take 29 characters, so 230 times 'f' brings the path to 259, still
  // below the usual limit of 255 for one file name.
  full += std::string(MAX_PATH - 1 - full.size(), 'f');
  ASSERT_EQ(Expected(full).size(), static_cast<size_t>(MAX_PATH - 1));
  fs::create_directories(full);
  setenv("XDG_DATA_HOME", full.c_str(), 1);
  // Four guard units follow the MAX_PATH the function may use. The path fills indexes 0 to 258, so
  // an added backslash would take 259 and its terminator 260, the first guard.
  WCHAR buffer[MAX_PATH + 4];
  for (WCHAR& unit : buffer) unit = u'#';
  EXPECT_FALSE(GetDataFolder(nullptr, u"Alvora", buffer, TRUE));
  EXPECT_EQ(buffer[0], 0);
  for (int at = MAX_PATH; at < MAX_PATH + 4; ++at) EXPECT_EQ(buffer[at], u'#') << at;
}

TEST_F(DataFolderTest, TheCurrentSoundIsCurrentAlarmSoundWithAnyExtension) {
  WCHAR folder[MAX_PATH], name[MAX_PATH], path[MAX_PATH];
  path[0] = u'?';
  EXPECT_FALSE(GetCurrentSoundPath(nullptr, path)) << "no data folder";
  EXPECT_EQ(path[0], 0);
  ASSERT_TRUE(GetDataFolder(nullptr, u"Alvora", folder, TRUE));
  EXPECT_FALSE(FindCurrentSoundFile(folder, name));
  EXPECT_FALSE(GetCurrentSoundPath(nullptr, path)) << "an empty data folder";

  const std::string dir = data_home + "/VUQ/Alvora/";
  // Begins with the right name but has another letter where the full stop must come, so a plain
  // prefix match would wrongly accept it.
  Touch(dir + "CurrentAlarmSoundX.wav");
  Touch(dir + "OtherSound.wav");
  EXPECT_FALSE(FindCurrentSoundFile(folder, name));

  Touch(dir + "CurrentAlarmSound.mp3");
  ASSERT_TRUE(FindCurrentSoundFile(folder, name));
  EXPECT_EQ(std::u16string(name), u"CurrentAlarmSound.mp3");
  // FindCurrentSoundFile gives the bare file name, whereas this gives the whole path, folder
  // included.
  ASSERT_TRUE(GetCurrentSoundPath(nullptr, path));
  EXPECT_EQ(std::u16string(path), Expected(dir + "CurrentAlarmSound.mp3"));
}

}  // namespace
