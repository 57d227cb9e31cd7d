// SPDX-License-Identifier: GPL-3.0-or-later
// A package upgrade under an open window, as real processes: a private installed copy of the
// program runs its window on a display of the test's own while a fresh copy is renamed over its
// file (as a package manager replaces it). The window's next schedule names the installed path,
// the service takes it, the check agrees, and the alarm rings at its time from the new program.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/x_screen.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr const char* kCommand = "273";  // WM_COMMAND
constexpr const char* kActivate = "32785";
constexpr const char* kDone = "1";  // IDOK: the window ends, saves and schedules

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    screen_ = std::make_unique<x_test::XScreen>(world.root + "/x");
    if (!screen_->Started()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    bin = world.root + "/bin/";
    fs::create_directories(bin);
    for (const char* part : {"alvora", "alvora-gui.so", "alvora-notifyd", "alvora-notifyd-check"}) {
      fs::copy_file(std::string(ALVORA_BUILD_DIR) + "/" + part, bin + part);
    }
    ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  }

  void TearDown() override {
    for (int round = 0; round < 300 && !Installed().empty(); ++round) {
      if (round % 100 == 0) {
        for (pid_t pid : Installed()) kill(pid, SIGKILL);
      }
      usleep(10000);
    }
    EXPECT_TRUE(Installed().empty()) << "a process of the installed copy was left behind";
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"}) {
      unsetenv(name);
    }
  }

  // The processes of this world that run the installed copy, replaced or not.
  std::vector<pid_t> Installed() {
    std::vector<pid_t> found;
    std::error_code error;
    const std::string marker = "XDG_RUNTIME_DIR=" + world.root + "/run";
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_error;
      const std::string exe = fs::read_symlink(entry.path() / "exe", link_error).string();
      if (exe.rfind(bin, 0) != 0) continue;
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (env.find(marker + '\0') != std::string::npos) found.push_back(std::stoi(pid));
    }
    return found;
  }

  // Runs an installed executable to its end: its exit code, its output.
  int RunInstalled(const std::vector<std::string>& argv, std::string* out) {
    std::vector<std::string> full = argv;
    full[0] = bin + argv[0];
    int code;
    {
      e2e::Process child(full, world.root + "/installed.out", world.root + "/installed.err");
      code = child.Wait(15000);
    }
    *out = e2e::ReadText(world.root + "/installed.out");
    return code;
  }

  // As a package manager installs a file: written aside, then renamed over the old one.
  void ReplaceInstalled(const char* part) {
    const std::string fresh = bin + part + ".dpkg-new";
    fs::copy_file(std::string(ALVORA_BUILD_DIR) + "/" + part, fresh);
    fs::rename(fresh, bin + part);
  }

  // The settings: the master switch off, today's alarm at the minute in both columns.
  bool ImportHive(int day, int minute) {
    std::ostringstream reg;
    reg << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n"
        << "\"Active\"=dword:00000000\n\"Times\"=dword:00000001\n\"Every\"=dword:0000003c\n"
        << "\"Volume\"=dword:00000002\n\"AlreadyWelcome\"=dword:00000001\n\n";
    for (const char* column : {"Weekly", "ThisWeek"}) {
      reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\" << column << "]\n";
      for (int d = 0; d < 7; ++d) {
        reg << "\"Active" << d << "\"=dword:" << Hex8(d == day ? 1 : 0) << "\n"
            << "\"Minute" << d << "\"=dword:" << Hex8(minute) << "\n";
      }
      reg << "\n";
    }
    const std::string file = world.root + "/hive.reg";
    std::ofstream(file) << reg.str();
    return world.Run({"alvora-reg", "import", file}) == 0;
  }

  bool MainWindowListed() {
    std::string windows;
    world.Run({"alvora-wnd", "list"}, &windows);
    return windows.find("Dialog\tVUQ:: Alvora\n") != std::string::npos;
  }

  e2e::World world;
  std::string bin;
  std::unique_ptr<x_test::XScreen> screen_;
};

TEST_F(Upgrade, TheWindowSchedulesTheInstalledPathAndTheAlarmRingsFromTheNewProgram) {
  // The next whole minute at least 12 s away: the window has time to start and schedule first.
  uint64_t now = e2e::AlarmTimeNow();
  uint64_t due = (now / kUnitsPerSecond / 60 + 1) * 60 * kUnitsPerSecond;
  if (due - now < 12 * kUnitsPerSecond) due += 60 * kUnitsPerSecond;
  const int day = static_cast<int>(due / kUnitsPerSecond / 86400 % 7);
  const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
  ASSERT_TRUE(ImportHive(day, minute));

  setenv("DISPLAY", screen_->Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus: the bus library would otherwise fork a launcher.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + world.root + "/run/no-bus").c_str(), 1);
  auto window =
      std::make_unique<e2e::Process>(std::vector<std::string>{bin + "alvora"},
                                     world.root + "/window.out", world.root + "/window.err");
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(e2e::WaitFor([&] { return MainWindowListed(); }, 15000, 50))
      << e2e::ReadText(world.root + "/window.err");

  // The upgrade: every installed file renamed over while the window runs.
  for (const char* part : {"alvora", "alvora-gui.so", "alvora-notifyd"}) ReplaceInstalled(part);

  // Switched on in the window: it saves and schedules today's alarm.
  EXPECT_EQ(world.Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", kCommand, kActivate}), 0)
      << "the window did not answer: a box stands in it";
  const std::string expected = "\t" + e2e::TimeText(due) + "\t" + bin + "alvora\t";
  auto listed = [&] {
    const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
    return pending.size() == 1 && pending[0].find(expected) != std::string::npos;
  };
  EXPECT_TRUE(listed()) << world.ServiceList() << e2e::ReadText(world.service_log);
  EXPECT_EQ(e2e::ReadText(world.service_log).find("(deleted)"), std::string::npos)
      << e2e::ReadText(world.service_log);
  std::string check;
  EXPECT_EQ(RunInstalled({"alvora-notifyd", "check"}, &check), 0) << check;
  EXPECT_NE(check.find("next      " + e2e::TimeText(due) + ", starting " + bin + "alvora\n"),
            std::string::npos)
      << check;

  // Closed, the window schedules once more, under the same name, and ends without a word.
  ASSERT_EQ(world.Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", kCommand, kDone}), 0);
  EXPECT_EQ(window->Wait(10000), 1) << e2e::ReadText(world.root + "/window.err");
  EXPECT_EQ(e2e::ReadText(world.root + "/window.err"), "");
  EXPECT_TRUE(listed()) << world.ServiceList();

  // At its time the service starts the new program, and it rings.
  const int bound_ms = static_cast<int>((due - e2e::AlarmTimeNow()) / 10000) + 20000;
  ASSERT_TRUE(e2e::WaitFor([&] { return world.SoundedBytes() > 0; }, bound_ms, 10))
      << e2e::ReadText(world.service_log);
  const double late = (static_cast<double>(e2e::AlarmTimeNow()) - static_cast<double>(due)) / 1e7;
  std::printf("after the upgrade: first sample about %.0f s after the due instant\n", late);
  EXPECT_GE(late, -1.0) << "not before its time";
  EXPECT_LT(late, 10.0);
  ASSERT_TRUE(e2e::WaitFor([&] { return world.AlertListed(); }, 10000));
  EXPECT_EQ(world.SendToAlert(273, 32795), 0);
  EXPECT_TRUE(e2e::WaitFor([&] { return Installed().empty(); }, 10000)) << "Dismiss ends the alert";
}

}  // namespace
