// SPDX-License-Identifier: GPL-3.0-or-later
// What a blind user hears: the real program and the real screen reader, Orca, on an X server of
// the test's own (Xvfb with openbox), over the AT-SPI bus of a private session bus, Orca speaking
// through a speech-dispatcher of the test's own whose output module writes each spoken text to a
// file. Real keys (xdotool) walk the grid, set Wednesday to 6:45, read each Options field, the
// Volume and its changes, and the About dialog; the spoken lines are compared with a table.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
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

// One step: the keys pressed (xdotool's names; "type:TEXT" types the text, "press:NAME" performs
// the action of the control of that name, as a screen reader's user can) and the lines Orca says
// for them, in order, each a regular expression matched against a whole spoken line. Other lines
// may come between (the menu's items on the way to a dialog, say).
struct Step {
  std::vector<std::string> keys;
  std::vector<std::string> heard;
};

class OrcaSpeechTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    for (const char* tool :
         {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/dbus-daemon",
          "/usr/libexec/at-spi-bus-launcher", "/usr/bin/orca", "/usr/bin/speech-dispatcher",
          "/usr/lib/speech-dispatcher-modules/sd_generic", kPython}) {
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    }
    screen_ = std::make_unique<x_test::XScreen>(root_ + "/x");
    if (!screen_->Started()) GTEST_SKIP() << "no Xvfb";
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", screen_->Display().c_str(), 1);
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
    // Orca's own settings live in memory, not in a desktop's settings service.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("LC_ALL");
    unsetenv("LANGUAGE");
    StartSpeech();
    StartService();
    ASSERT_EQ(RunBuilt("alvora-reg", {"add", "HKCU\\Software\\VUQ\\Alvora", "/v", "AlreadyWelcome",
                                      "/t", "REG_DWORD", "/d", "1", "/f"})
                  .exit_code,
              0);
  }

  void TearDown() override {
    orca_.reset();
    program_.reset();
    if (speech_) {
      kill(speech_->pid(), SIGTERM);  // it ends its output module with it
      speech_->Wait(5000);
      speech_.reset();
    }
    window_manager_.reset();
    bus_.reset();
    screen_.reset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LANG",
          "GSETTINGS_BACKEND", "SPEECHD_ADDRESS"}) {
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

  // A speech-dispatcher of the test's own whose only output module appends each text it is
  // given to spoken_ (one line each) and plays nothing.
  void StartSpeech() {
    spoken_ = root_ + "/spoken.txt";
    const std::string conf = root_ + "/speech";
    fs::create_directories(conf + "/modules");
    fs::create_directories(root_ + "/speech-log");
    std::ofstream(spoken_).close();
    {
      std::ofstream out(conf + "/speechd.conf");
      out << "LogLevel 3\nLogDir \"" << root_ << "/speech-log\"\n"
          << "AudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n"
          << "AddModule \"written\" \"sd_generic\" \"written.conf\"\n"
          << "DefaultModule written\nDefaultLanguage \"en\"\n";
    }
    {
      // The module hands $DATA to the shell in single quotes, its own quotes escaped.
      std::ofstream out(conf + "/modules/written.conf");
      out << "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " << spoken_ << "\"\n"
          << "AddVoice \"en\" \"MALE1\" \"en\"\nAddVoice \"de\" \"MALE1\" \"de\"\n"
          << "GenericLanguage \"en\" \"en\" \"utf-8\"\nGenericLanguage \"de\" \"de\" \"utf-8\"\n";
    }
    const std::string socket = root_ + "/speechd.sock";
    speech_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{"/usr/bin/speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S",
                                 socket, "-L", root_ + "/speech-log", "-P", root_ + "/speechd.pid"},
        root_ + "/speech.out", root_ + "/speech.err");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 10000))
        << ReadFile(root_ + "/speech-log/speech-dispatcher.log");
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
  }

  // The program, then Orca with settings of the test's own: no echo of the keys, so that what
  // is heard is what the program says.
  void StartProgramAndOrca(const std::string& first_line) {
    program_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{std::string(ALVORA_BUILD_DIR) + "/alvora"}, root_ + "/alvora.out",
        root_ + "/alvora.err");
    ASSERT_TRUE(
        WaitFor([&] { return Probe({"focused"}).find("check box") != std::string::npos; }, 20000))
        << ReadFile(root_ + "/alvora.err");
    const std::string prefs = root_ + "/orca";
    fs::create_directories(prefs);
    std::ofstream(prefs + "/user-settings.conf")
        << R"({"general": {"enableKeyEcho": false, "enableEchoByCharacter": false,
                "enableEchoByWord": false},
  "profiles": {"default": {"profile": ["Default", "default"], "enableKeyEcho": false}},
  "pronunciations": {}, "keybindings": {}})";
    // Orca refuses to start beside another Orca of the same user (it asks pgrep), also one of
    // the user's own desktop; the test's world is a session of its own, so there it finds none.
    fs::create_directories(root_ + "/orca-bin");
    std::ofstream(root_ + "/orca-bin/pgrep") << "#!/bin/sh\nexit 1\n";
    fs::permissions(root_ + "/orca-bin/pgrep", fs::perms::owner_all);
    const char* path = getenv("PATH");
    orca_ = std::make_unique<role_test::Child>(
        std::vector<std::string>{
            "/usr/bin/env", "PATH=" + root_ + "/orca-bin:" + (path ? path : "/usr/bin:/bin"),
            kPython, "/usr/bin/orca", "-u", prefs, "--debug-file=" + root_ + "/orca-debug.txt"},
        root_ + "/orca.out", root_ + "/orca.err");
    // Orca is up and has read the focused box.
    ASSERT_TRUE(Hears(0, {first_line}, 30000).empty())
        << root_ << "\n"
        << Spoken(0) << ReadFile(root_ + "/orca.out") << ReadFile(root_ + "/orca.err")
        << ReadFile(root_ + "/speech-log/speech-dispatcher.log")
        << ReadFile(root_ + "/speech-log/written.log");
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

  // The lines spoken since the mark (a size of the spoken file), without "Today." (said for
  // today's row, which depends on the day the test runs).
  std::vector<std::string> SpokenLines(size_t mark) {
    const std::string all = ReadFile(spoken_);
    std::istringstream in(mark < all.size() ? all.substr(mark) : std::string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty() && line != "Today." && line != "Heute.") lines.push_back(line);
    }
    return lines;
  }
  std::string Spoken(size_t mark) {
    std::string text;
    for (const std::string& line : SpokenLines(mark)) text += "  | " + line + "\n";
    return text;
  }
  size_t Mark() { return ReadFile(spoken_).size(); }

  // Waits until the lines spoken since the mark hold the expected ones in order; the expected
  // lines not heard (empty when all were).
  std::vector<std::string> Hears(size_t mark, const std::vector<std::string>& expected,
                                 int bound_ms = 10000) {
    std::vector<std::string> missing;
    WaitFor(
        [&] {
          missing.clear();
          const std::vector<std::string> lines = SpokenLines(mark);
          size_t at = 0;
          for (const std::string& want : expected) {
            const std::regex pattern(want);
            while (at < lines.size() && !std::regex_match(lines[at], pattern)) ++at;
            if (at == lines.size()) {
              missing.push_back(want);
            } else {
              ++at;
            }
          }
          return missing.empty();
        },
        bound_ms);
    return missing;
  }

  void Press(const std::string& key) {
    std::vector<std::string> argv;
    if (key.rfind("type:", 0) == 0) {
      argv = {"/usr/bin/xdotool", "type", "--delay", "80", key.substr(5)};
    } else if (key.rfind("press:", 0) == 0) {
      Probe({"press", key.substr(6)});
      return;
    } else {
      argv = {"/usr/bin/xdotool", "key", key};
    }
    role_test::Child xdotool(argv, "/dev/null", root_ + "/xdotool.err");
    EXPECT_EQ(xdotool.Wait(10000), 0);
  }

  // Each step's keys, then its lines heard before the next step begins.
  void Walk(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      const size_t mark = Mark();
      for (const std::string& key : step.keys) Press(key);
      const std::vector<std::string> missing = Hears(mark, step.heard);
      std::string keys;
      for (const std::string& key : step.keys) keys += key + " ";
      std::cout << "keys: " << keys << "\n" << Spoken(mark);
      ASSERT_TRUE(missing.empty())
          << "after " << keys << "not heard: " << missing.front() << "\nheard:\n"
          << Spoken(mark);
    }
  }

  std::unique_ptr<x_test::XScreen> screen_;
  std::unique_ptr<role_test::Child> bus_;
  std::unique_ptr<role_test::Child> window_manager_;
  std::unique_ptr<role_test::Child> speech_;
  std::unique_ptr<role_test::Child> program_;
  std::unique_ptr<role_test::Child> orca_;
  std::string spoken_;
};

// The grid from Sunday (the first day in the United States) to Wednesday, box and cell of each
// column, then Wednesday's alarm set to 6:45 with the keys alone.
TEST_F(OrcaSpeechTest, WalksTheGridAndSetsWednesdayToAQuarterToSeven) {
  setenv("LANG", "en_US.UTF-8", 1);
  StartProgramAndOrca("Weekly, Sunday check box not checked\\.");
  if (HasFatalFailure()) return;
  std::vector<Step> walk;
  for (const char* day : {"Sunday", "Monday", "Tuesday"}) {
    const std::string d = day;
    if (d != "Sunday") walk.push_back({{"Tab"}, {"Weekly, " + d + " check box not checked\\."}});
    walk.push_back({{"Tab"}, {"Weekly, " + d + ", off push button\\."}});
    walk.push_back({{"Tab"}, {"This Week, " + d + " check box not checked\\."}});
    walk.push_back({{"Tab"}, {"This Week, " + d + ", off push button\\."}});
  }
  Walk(walk);
  Walk({
      {{"Tab"}, {"Weekly, Wednesday check box not checked\\."}},
      {{"space"}, {"checked"}},
      {{"Tab"}, {"Weekly, Wednesday, 7:00 AM push button\\."}},
      // The editor opens with its list of times, on the cell's time, and says whose time it is
      // (not the cell's own line again, which names the time after a comma).
      {{"space"}, {"Weekly, Wednesday(?!,).*", "List with 48 items\\.", "7:00 AM\\."}},
      {{"Escape", "ctrl+a", "type:6:45", "Return"}, {"Weekly, Wednesday, 6:45 AM push button\\."}},
  });
}

// Each field of Options read whole, with its label; the Volume's value and each change of it;
// About's values with their captions, and its link.
TEST_F(OrcaSpeechTest, ReadsOptionsTheVolumeAndAbout) {
  setenv("LANG", "en_US.UTF-8", 1);
  StartProgramAndOrca("Weekly, Sunday check box not checked\\.");
  if (HasFatalFailure()) return;
  Walk({
      {{"press:Menu", "Down", "Right", "Down", "Return"},
       {"Alarm Options dialog", "Repeat text\\.", "10( selected)?\\."}},
      {{"Tab"}, {"Repeat every text\\.", "60( selected)?\\."}},
      {{"Tab"}, {"Snooze for text\\.", "300( selected)?\\."}},
      {{"Escape"}, {"VUQ:: Alvora dialog"}},
      {{"press:Menu", "Down", "Right", "Return"},
       {"Alarm Sound dialog", "Volume: combo box\\.", "Medium\\."}},
      {{"Down"}, {"High"}},
      {{"Down"}, {"Ascending"}},
      {{"Up"}, {"High"}},
      {{"Escape"}, {"VUQ:: Alvora dialog"}},
      {{"press:Menu", "Down", "Down", "Right", "Down", "Return"}, {"OK push button\\."}},
      {{"Tab"},
       {"About dialog Author: The Alvora developers Licence: GNU GPL 3\\.0 or later",
        "alvora\\.app link\\."}},
  });
}

// In German: the grid's names, the fields' numbers and the Volume's words.
TEST_F(OrcaSpeechTest, SpeaksGerman) {
  setenv("LANG", "de_DE.UTF-8", 1);
  StartProgramAndOrca("Wöchentlich, Montag check box nicht ausgewählt\\.");
  if (HasFatalFailure()) return;
  Walk({
      {{"Tab"}, {"Wöchentlich, Montag, aus push button\\."}},
      {{"press:Menü", "Down", "Right", "Down", "Return"},
       {"Weckeroptionen dialog", "Wiederholungen:? text\\.", "10( ausgewählt)?\\."}},
      {{"Tab"}, {"Wiederholung alle text\\.", "60( ausgewählt)?\\."}},
      {{"Tab"}, {"Schlummern für text\\.", "300( ausgewählt)?\\."}},
  });
}

}  // namespace
