// SPDX-License-Identifier: GPL-3.0-or-later
// Every command answers --help, -h and --version on standard output with status 0, and tells a
// wrong command line in one line and a hint on standard error with status 2. Asking alvora for
// its help or version makes nothing: no settings, no autostart entry, no running service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-command-line-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    fs::create_directories(home_);
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    // A user of its own with no display and no session bus: whatever a command would make
    // lands below home_ or runtime, where the test sees it.
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / ".local/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      unsetenv(name);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  Outcome Start(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(ALVORA_BUILD_DIR) + "/" + command};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = (root_ / "out").string(), err = (root_ / "err").string();
    fs::remove(err);
    Outcome run;
    {
      alvora_test::ChildProcess child(argv, out, err);
      run.status = child.Wait(30000);
    }
    run.out = Read(out);
    run.err = Read(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  static std::string Read(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  // What the commands left in the user's folders.
  std::vector<std::string> Made() {
    std::vector<std::string> made;
    for (const fs::path& folder : {home_, root_ / "runtime"})
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        made.push_back(entry.path().string());
    return made;
  }

  fs::path root_, home_;
};

const char* const kCommands[] = {"alvora", "alvora-notifyd", "alvora-reg", "alvora-wnd"};

TEST_F(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZeroAndMakeNothing) {
  for (const std::string command : kCommands) {
    SCOPED_TRACE(command);
    for (const std::string option : {"--help", "-h"}) {
      SCOPED_TRACE(option);
      Outcome help = Start(command, {option});
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.out.rfind("Usage: " + command, 0), 0u) << help.out;
      EXPECT_EQ(help.err, "");
    }
    Outcome version = Start(command, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, command + " " + ALVORA_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_EQ(Made(), std::vector<std::string>{});
}

TEST_F(CommandLine, AWrongCommandLineIsOneLineAndTheHintOnStandardErrorWithStatusTwo) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
  };
  // alvora itself has no wrong command line: anything without a role word opens its window.
  const Case cases[] = {
      {"alvora-notifyd", {"--bogus"}},
      {"alvora-notifyd", {"list", "extra"}},
      {"alvora-notifyd", {"--resume", "x"}},
      {"alvora-reg", {}},
      {"alvora-reg", {"--bogus"}},
      {"alvora-reg", {"query"}},
      {"alvora-wnd", {}},
      {"alvora-wnd", {"--bogus"}},
      {"alvora-wnd", {"send", "Dialog"}},
      {"alvora-wnd", {"--help", "extra"}},
  };
  for (const Case& c : cases) {
    std::string joined = c.command;
    for (const std::string& arg : c.args) joined += " " + arg;
    SCOPED_TRACE(joined);
    Outcome run = Start(c.command, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const size_t line_end = run.err.find('\n');
    ASSERT_NE(line_end, std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind(c.command + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(line_end + 1),
              "Try '" + c.command + " --help' for more information.\n");
  }
  EXPECT_EQ(Made(), std::vector<std::string>{});
}

}  // namespace
