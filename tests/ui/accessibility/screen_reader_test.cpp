// SPDX-License-Identifier: GPL-3.0-or-later
// Alvora as a screen reader meets it: the real program on an X server of the test's own (Xvfb
// with openbox), its accessible objects read from the real AT-SPI bus of a private session bus,
// driven by the keyboard alone (xdotool). A user sets Wednesday to 6:45 and picks a sound,
// hearing at each step what has the focus; the fields of Options are named by their labels,
// About's address is a link, and the names are in the user's language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/role_world.h"
#include "tests/support/desk.h"
#include "tests/support/x_screen.h"

namespace fs = std::filesystem;

namespace {

const char kPython[] = "/usr/bin/python3";
const char kProbe[] = ALVORA_SOURCE_DIR "/tests/ui/accessibility/atspi_probe.py";

bool Installed(const char* path) {
  return access(path, X_OK) == 0;
}

class ScreenReaderTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool",
                             "/usr/bin/dbus-daemon", "/usr/libexec/at-spi-bus-launcher", kPython}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-pyatspi is not installed";
    screen_ = std::make_unique<x_test::XScreen>(root_ + "/x");
    if (!screen_->Started()) GTEST_SKIP() << "no Xvfb";
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", screen_->Display().c_str(), 1);
    // A session bus of the test's own; the accessibility bus is started through it on demand.
    bus_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                 "--print-address=1"},
        root_ + "/bus.out", root_ + "/bus.err");
    ASSERT_TRUE(WaitFor(
        [this] { return ReadFile(root_ + "/bus.out").find('\n') != std::string::npos; }, 5000));
    std::string address = ReadFile(root_ + "/bus.out");
    address.resize(address.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    window_manager_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{"/usr/bin/openbox"}, "/dev/null", root_ + "/openbox.err");
    ASSERT_TRUE(x_test::WindowManagerReady(screen_->Display(), root_, 10000))
        << ReadFile(root_ + "/openbox.err");
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    setenv("LANG", "en_GB.UTF-8", 1);  // the week starts on Monday
    unsetenv("LC_ALL");
    unsetenv("LANGUAGE");
    StartService();

    ASSERT_EQ(RunBuilt("alvora-reg", {"add", "HKCU\\Software\\VUQ\\Alvora", "/v", "AlreadyWelcome",
                                      "/t", "REG_DWORD", "/d", "1", "/f"})
                  .exit_code,
              0);
    fs::create_directories(root_ + "/data/Sounds");
    for (const char* name : {"Chimes.wav", "Morning.wav"})
      fs::copy_file(ALVORA_SOURCE_DIR "/res/sounds/default.wav", root_ + "/data/Sounds/" + name);
  }

  void TearDown() override {
    program_.reset();
    window_manager_.reset();
    bus_.reset();  // the accessibility bus and its registry end with it
    screen_.reset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LANG"}) {
      unsetenv(name);
    }
    RoleWorld::TearDown();
  }

  static bool WaitFor(const std::function<bool()>& condition, int bound_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }

  // Until the grid's first box can be read: it says first_box.
  void StartProgram(const std::string& first_box = "check box \"Weekly, Monday\"") {
    program_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{std::string(ALVORA_BUILD_DIR) + "/alvora"}, root_ + "/alvora.out",
        root_ + "/alvora.err");
    ASSERT_TRUE(WaitFor([&] { return Tree().find(first_box) != std::string::npos; }, 20000))
        << Tree() << ReadFile(root_ + "/alvora.err");
  }

  std::string Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kPython, kProbe, "alvora"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = root_ + "/probe.out";
    {
      role_test::Child probe(argv, out, root_ + "/probe.err");
      probe.Wait(20000);
    }
    return ReadFile(out);
  }
  std::string Tree() { return Probe({"tree"}); }
  // The part of the tree from the window of that title on.
  std::string WindowTree(const std::string& title) {
    const std::string tree = Tree();
    const auto at = tree.find("frame \"" + title + "\"");
    return at == std::string::npos ? std::string() : tree.substr(at);
  }
  std::string Focused() {
    std::string line = Probe({"focused"});
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Waits until what has the focus says the text; what it said last otherwise.
  std::string FocusSays(const std::string& text) {
    std::string last;
    WaitFor([&] { return (last = Focused()).find(text) != std::string::npos; }, 5000);
    return last;
  }

  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    role_test::Child xdotool(argv, "/dev/null", root_ + "/xdotool.err");
    EXPECT_EQ(xdotool.Wait(10000), 0);
  }
  void Type(const std::string& text) {
    role_test::Child xdotool({"/usr/bin/xdotool", "type", "--delay", "60", text}, "/dev/null",
                             root_ + "/xdotool.err");
    EXPECT_EQ(xdotool.Wait(10000), 0);
  }
  // The menu's command as a screen reader reaches it: the soft key pressed, then the keyboard.
  void MenuCommand(const std::vector<std::string>& keys, const std::string& window) {
    Probe({"press", "Menu", "VUQ:: Alvora"});
    Keys(keys);
    ASSERT_TRUE(WaitFor([&] { return !WindowTree(window).empty(); }, 10000)) << Tree();
  }

  std::unique_ptr<x_test::XScreen> screen_;
  std::unique_ptr<role_test::Child> bus_;
  std::unique_ptr<role_test::Child> window_manager_;
  std::unique_ptr<role_test::Child> program_;
};

TEST_F(ScreenReaderTest, SetsWednesdayToAQuarterToSevenAndPicksASoundByKeyboard) {
  StartProgram();
  // Every box and cell says its column and day, a cell its time or that it is off, and today's
  // row says that it is today.
  const std::string main_tree = WindowTree("VUQ:: Alvora");
  std::cout << main_tree;
  EXPECT_NE(main_tree.find("dialog \"VUQ:: Alvora\""), std::string::npos);
  for (const char* line : {"check box \"Weekly, Wednesday\" [focusable]",
                           "push button \"Weekly, Wednesday, off\" [focusable]",
                           "check box \"This Week, Sunday\" [focusable]",
                           "push button \"This Week, Sunday, off\" [focusable]"}) {
    EXPECT_NE(main_tree.find(line), std::string::npos) << line;
  }
  EXPECT_NE(main_tree.find("(Today)"), std::string::npos);

  // Tab by Tab each step is heard: Monday's box and cell of both columns, Tuesday's, then
  // Wednesday's Weekly box.
  ASSERT_NE(FocusSays("check box \"Weekly, Monday\""), "");
  const char* steps[] = {
      "push button \"Weekly, Monday, off\"",     "check box \"This Week, Monday\"",
      "push button \"This Week, Monday, off\"",  "check box \"Weekly, Tuesday\"",
      "push button \"Weekly, Tuesday, off\"",    "check box \"This Week, Tuesday\"",
      "push button \"This Week, Tuesday, off\"", "check box \"Weekly, Wednesday\""};
  for (const char* step : steps) {
    Keys({"Tab"});
    ASSERT_NE(FocusSays(step).find(step), std::string::npos) << step;
  }
  Keys({"space"});
  EXPECT_NE(FocusSays("[checked focused").find("check box \"Weekly, Wednesday\" [checked focused"),
            std::string::npos);
  Keys({"Tab"});
  EXPECT_NE(FocusSays("Weekly, Wednesday, 07:00").find("push button"), std::string::npos);

  // The editor opens over the cell, named after its slot; its field takes the typed time.
  Keys({"space"});
  ASSERT_TRUE(WaitFor(
      [&] { return Tree().find("combo box \"Weekly, Wednesday\"") != std::string::npos; }, 5000))
      << Tree();
  Keys({"Escape"});  // the list closes, the field keeps the keyboard
  EXPECT_NE(FocusSays("text \"Weekly, Wednesday\"").find("text \"Weekly, Wednesday\""),
            std::string::npos);
  Keys({"ctrl+a"});
  Type("6:45");
  Keys({"Tab"});
  ASSERT_TRUE(WaitFor(
      [&] { return Tree().find("push button \"Weekly, Wednesday, 06:45\"") != std::string::npos; },
      5000))
      << Tree();
  EXPECT_NE(Tree().find("push button \"This Week, Wednesday, 06:45\""), std::string::npos);

  // The Sound dialog: the volume list and the file list are named by their labels, play and
  // stop by theirs, and the files are items a user walks with the arrows.
  MenuCommand({"Down", "Right", "Return"}, "Alarm Sound");
  const std::string sound_tree = WindowTree("Alarm Sound");
  std::cout << sound_tree;
  for (const char* line :
       {"dialog \"Alarm Sound\"", "combo box \"Volume:\"", "push button \"Play\" [focusable]",
        "push button \"Stop\" [focusable]",
        "list \"Audio files found in typical locations:\" [focusable] {labelled by \"Audio files "
        "found in typical locations:\"}",
        "list item \"Sounds\" [focusable selectable]",
        "list item \"Chimes\" [focusable selectable]",
        "list item \"Morning\" [focusable selectable]",
        "check box \"Link to the file (don't copy to local folder)\""}) {
    EXPECT_NE(sound_tree.find(line), std::string::npos) << line;
  }
  EXPECT_NE(FocusSays("combo box \"Volume:\"").find("combo box \"Volume:\""), std::string::npos);
  Keys({"Tab", "Tab", "Tab"});
  FocusSays("list \"Audio files");
  // The machine's own system sounds, a folder of their own each, may come before the test's.
  int before = 0;
  const size_t sounds = sound_tree.find("list item \"Sounds\"");
  for (size_t at = sound_tree.find("list item \""); at < sounds;
       at = sound_tree.find("list item \"", at + 1)) {
    ++before;
  }
  Keys(std::vector<std::string>(before + 1, "Down"));
  EXPECT_NE(FocusSays("list item \"Sounds\"").find("[selected focused"), std::string::npos);
  Keys({"Down"});
  EXPECT_NE(FocusSays("list item \"Chimes\"").find("list item \"Chimes\" [selected focused"),
            std::string::npos);
  Probe({"press", "OK", "Alarm Sound"});
  ASSERT_TRUE(WaitFor([&] { return WindowTree("Alarm Sound").empty(); }, 10000));
  // The chosen file is the alarm sound now.
  EXPECT_TRUE(
      WaitFor([&] { return fs::exists(root_ + "/data/VUQ/Alvora/CurrentAlarmSound.wav"); }, 5000));
}

TEST_F(ScreenReaderTest, OptionsFieldsAreNamedByTheirLabelsAndAboutsAddressIsALink) {
  StartProgram();
  MenuCommand({"Down", "Right", "Down", "Return"}, "Alarm Options");
  const std::string options = WindowTree("Alarm Options");
  for (const char* line : {"text \"Repeat\" [focused focusable] {labelled by \"Repeat\"}",
                           "text \"Repeat every\" [focusable] {labelled by \"Repeat every\"}",
                           "text \"Snooze for\" [focusable] {labelled by \"Snooze for\"}"}) {
    EXPECT_NE(options.find(line), std::string::npos) << line << "\n" << options;
  }
  Keys({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return WindowTree("Alarm Options").empty(); }, 10000));

  MenuCommand({"Down", "Down", "Right", "Down", "Return"}, "About");
  EXPECT_NE(WindowTree("About").find("link \"alvora.app\""), std::string::npos)
      << WindowTree("About");
}

// The names come from the user's language: the headings' texts, the locale's day names and the
// string table's words.
TEST_F(ScreenReaderTest, NamesAreInTheUsersLanguage) {
  setenv("LANG", "de_DE.UTF-8", 1);
  StartProgram("check box \"Wöchentlich, Montag\"");
  const std::string tree = WindowTree("VUQ:: Alvora");
  for (const char* line : {"push button \"Wöchentlich, Mittwoch, aus\"",
                           "check box \"Diese Woche, Sonntag\"", "(Heute)"}) {
    EXPECT_NE(tree.find(line), std::string::npos) << line << "\n" << tree;
  }
}

}  // namespace
