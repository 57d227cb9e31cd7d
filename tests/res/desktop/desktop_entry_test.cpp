// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry and the hicolor icons as `cmake --install` puts them under a prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "res/resource.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the command and answers its exit status, or -1 when it did not end within the bound.
int RunCommand(std::vector<std::string> args, int bound_ms) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keys of the [Desktop Entry] group; the group must come first.
std::map<std::string, std::string> ReadEntry(const fs::path& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line;
  bool in_group = false, first_group = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = first_group && line == "[Desktop Entry]";
      first_group = false;
      continue;
    }
    auto equals = line.find('=');
    if (in_group && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

class DesktopEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    prefix_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }
  fs::path prefix_;
};

TEST_F(DesktopEntry, InstallPutsEntryAndIconsWhereTheDesktopLooks) {
  ASSERT_EQ(RunCommand({CMAKE_PROGRAM, "--install", ALVORA_BUILD_DIR, "--prefix", prefix_.string()},
                       60000),
            0);
  auto keys = ReadEntry(prefix_ / "share/applications/app.alvora.alvora.desktop");
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Alvora");
  EXPECT_FALSE(keys["Comment"].empty());
  EXPECT_EQ(keys["Icon"], "app.alvora.alvora");
  EXPECT_EQ(keys["Categories"], "Utility;Clock;");
  // The program the entry starts is installed, and its name is the class of its windows.
  std::string exec = keys["Exec"].substr(0, keys["Exec"].find(' '));
  EXPECT_EQ(exec, "alvora");
  EXPECT_EQ(access((prefix_ / "bin" / exec).c_str(), X_OK), 0);
  EXPECT_EQ(keys["StartupWMClass"], exec);
  // Phosh's app grid hides an entry that does not name the phone form factor.
  EXPECT_EQ(keys["X-Purism-FormFactor"], "Workstation;Mobile;");
  // Phosh's lock screen offers the alert's notification with the actions listed here: its two
  // soft keys, whose commands are the action keys.
  EXPECT_EQ(keys["X-Phosh-Lockscreen-Actions"],
            std::to_string(CMD_DISMISS) + ";" + std::to_string(CMD_SNOOZE) + ";");
  EXPECT_EQ(keys["X-GNOME-UsesNotifications"], "true");

  // Software centres of phones keep to apps that say they fit a phone's 360-pixel width and
  // take touch.
  std::ifstream metainfo(prefix_ / "share/metainfo/app.alvora.alvora.metainfo.xml");
  std::string xml((std::istreambuf_iterator<char>(metainfo)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("<display_length compare=\"ge\">360</display_length>"), std::string::npos);
  EXPECT_NE(xml.find("<control>touch</control>"), std::string::npos);

  // The menus of a translated desktop show the kind of program and what it does in its language;
  // the product name is the same in every language. The software centre's summary likewise.
  for (std::string language : {"de", "fr", "es", "pt_BR"}) {
    SCOPED_TRACE(language);
    for (std::string key : {"GenericName", "Comment", "Keywords"}) {
      const std::string translated = keys[key + "[" + language + "]"];
      EXPECT_FALSE(translated.empty()) << key;
      EXPECT_NE(translated, keys[key]) << key;
    }
    EXPECT_EQ(keys.count("Name[" + language + "]"), 0u);
    EXPECT_NE(xml.find("<summary xml:lang=\"" + language + "\">"), std::string::npos);
    // Every screenshot's caption too: as many translated captions as there are screenshots.
    size_t captions = 0;
    for (size_t at = xml.find("<caption xml:lang=\"" + language + "\">"); at != std::string::npos;
         at = xml.find("<caption xml:lang=\"" + language + "\">", at + 1))
      ++captions;
    size_t screenshots = 0;
    for (size_t at = xml.find("<screenshot"); at != std::string::npos;
         at = xml.find("<screenshot", at + 1))
      ++screenshots;
    EXPECT_EQ(captions, screenshots - 1);  // "<screenshots>" counts once
  }

  int argc = 1;
  char name[] = "desktop_entry_test";
  char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  for (int size : {16, 32, 64}) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    QImage installed(QString::fromStdString(
        (prefix_ / "share/icons/hicolor" / folder / "apps/app.alvora.alvora.png").string()));
    QImage drawn(QString::fromStdString(std::string(ALVORA_SOURCE_DIR) + "/res/icons/alvora" +
                                        std::to_string(size) + ".xpm"));
    ASSERT_FALSE(installed.isNull()) << folder;
    ASSERT_FALSE(drawn.isNull()) << folder;
    EXPECT_EQ(installed.size(), QSize(size, size));
    // The same picture as the icon resource, transparency included.
    EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32),
              drawn.convertToFormat(QImage::Format_ARGB32))
        << folder;
  }
  // The larger sizes are drawn at their size (res/draw_icons.py), with smooth edges.
  for (int size : {48, 128, 256}) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    QImage installed(QString::fromStdString(
        (prefix_ / "share/icons/hicolor" / folder / "apps/app.alvora.alvora.png").string()));
    ASSERT_FALSE(installed.isNull()) << folder;
    EXPECT_EQ(installed.size(), QSize(size, size));
    EXPECT_EQ(installed,
              QImage(QString::fromStdString(std::string(ALVORA_SOURCE_DIR) + "/res/icons/alvora" +
                                            std::to_string(size) + ".png")))
        << folder;
    EXPECT_TRUE(installed.hasAlphaChannel()) << folder;
  }
}

}  // namespace
