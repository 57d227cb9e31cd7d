// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the Wayland desktops people use, each a real compositor of the test's own:
// mutter (GNOME's) nested in a private Xvfb, where the program must draw its own frame, and sway
// on its headless backend, which starts programs without an activation token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/x_screen.h"

namespace {

namespace fs = std::filesystem;

// The navigation bar's colour (platform/shell/screen_frame.cpp), to find the window on the screen.
constexpr QRgb kNavigation = qRgb(0x2b, 0x4f, 0x7e);

bool Installed(const char* program) {
  return access(program, X_OK) == 0;
}

// Where the navigation bar is on the screen: the rows that are mostly its colour.
QRect NavigationBar(const QImage& screen) {
  QRect bar;
  for (int y = 0; y < screen.height(); ++y) {
    int first = -1, last = -1, count = 0;
    for (int x = 0; x < screen.width(); ++x) {
      if ((screen.pixel(x, y) & 0xffffff) != (kNavigation & 0xffffff)) continue;
      if (first < 0) first = x;
      last = x;
      ++count;
    }
    if (count >= 150) bar |= QRect(first, y, last - first + 1, 1);
  }
  return bar;
}

std::string Files(const std::string& folder, const std::string& prefix,
                  const std::string& not_end) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 &&
        (name.size() < not_end.size() ||
         name.compare(name.size() - not_end.size(), not_end.size(), not_end) != 0)) {
      return entry.path().string();
    }
  }
  return std::string();
}

class MutterDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program :
         {"/usr/bin/mutter", "/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/dbus-daemon"}) {
      ASSERT_TRUE(Installed(program)) << program << " (tools/debian-packages.txt)";
    }
    ASSERT_TRUE(world_.ok());
    screen_ = std::make_unique<x_test::XScreen>(world_.root + "/x");
    ASSERT_TRUE(screen_->Started());
    bus_ =
        std::make_unique<e2e::Process>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session",
                                                                "--nofork", "--print-address=1"},
                                       world_.root + "/bus", world_.root + "/bus.log");
    ASSERT_TRUE(e2e::WaitFor([&] { return !e2e::ReadText(world_.root + "/bus").empty(); }, 10000));
    std::string bus = e2e::ReadText(world_.root + "/bus");
    bus.erase(bus.find_last_not_of("\n") + 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    compositor_ = std::make_unique<e2e::Process>(
        std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + screen_->Display(),
                                 "MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768", "/usr/bin/mutter",
                                 "--nested", "--wayland", "--no-x11", "--wayland-display",
                                 "alvora-mutter"},
        world_.root + "/mutter.out", world_.root + "/mutter.log");
    ASSERT_TRUE(
        e2e::WaitFor([&] { return fs::exists(world_.root + "/run/alvora-mutter"); }, 20000));
    setenv("WAYLAND_DISPLAY", "alvora-mutter", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
  }
  void TearDown() override {
    world_.KillProgramProcesses();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
      unsetenv(name);
  }

  bool Pointer(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + screen_->Display(),
                                     "/usr/bin/xdotool"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    e2e::Process xdotool(argv, "/dev/null", world_.root + "/xdotool.log");
    return xdotool.Wait(10000) == 0;
  }
  // The navigation bar once the window is drawn and still.
  QRect SettledBar() {
    QRect bar, last;
    e2e::WaitFor(
        [&] {
          last = bar;
          bar = NavigationBar(screen_->Grab());
          return bar.height() >= 10 && bar == last;
        },
        20000, 200);
    return bar;
  }

  e2e::World world_;
  std::unique_ptr<x_test::XScreen> screen_;
  std::unique_ptr<e2e::Process> bus_, compositor_;
};

// GNOME's compositor draws no frames: the window carries its own title bar, which shows the
// caption, moves the window when dragged through the compositor, and closes it with its button.
TEST_F(MutterDesktop, TheMainWindowHasAFrameThatMovesAndCloses) {
  // A first start greets with a message box; one greeted before opens straight to the grid.
  ASSERT_EQ(world_.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v", "AlreadyWelcome",
                        "/t", "REG_DWORD", "/d", "1", "/f"}),
            0);
  std::unique_ptr<e2e::Process> program = world_.Start({"alvora"});
  QRect bar = SettledBar();
  ASSERT_GE(bar.width(), 200) << "no main window on the screen";
  QImage screen = screen_->Grab();
  // A light title band above the navigation bar, with dark writing in its middle (the caption).
  const int title_y = bar.top() - 14;
  ASSERT_GT(title_y, 0);
  EXPECT_GT(qGray(screen.pixel(bar.left() + 20, title_y)), 180) << "no title bar above the window";
  int writing = 0;
  for (int x = bar.left() + bar.width() / 4; x < bar.right() - bar.width() / 4; ++x) {
    for (int y = bar.top() - 24; y < bar.top() - 4; ++y) writing += qGray(screen.pixel(x, y)) < 90;
  }
  EXPECT_GT(writing, 20) << "no caption in the title bar";

  // A drag on the title moves the window by as much as the pointer went.
  const int grab_x = bar.left() + 60, grab_y = bar.top() - 14;
  ASSERT_TRUE(Pointer({"mousemove",
                       std::to_string(grab_x),
                       std::to_string(grab_y),
                       "sleep",
                       "0.3",
                       "mousedown",
                       "1",
                       "sleep",
                       "0.3",
                       "mousemove",
                       std::to_string(grab_x + 50),
                       std::to_string(grab_y + 30),
                       "sleep",
                       "0.3",
                       "mousemove",
                       std::to_string(grab_x + 150),
                       std::to_string(grab_y + 80),
                       "sleep",
                       "0.3",
                       "mouseup",
                       "1"}));
  QRect moved;
  EXPECT_TRUE(e2e::WaitFor(
      [&] {
        moved = NavigationBar(screen_->Grab());
        return moved.topLeft() == bar.topLeft() + QPoint(150, 80);
      },
      10000, 100))
      << "the window did not follow the drag: from " << bar.x() << "," << bar.y() << " to "
      << moved.x() << "," << moved.y();

  // The close button at the title bar's right end ends the program.
  moved = SettledBar();
  ASSERT_TRUE(Pointer({"mousemove", std::to_string(moved.right() - 14),
                       std::to_string(moved.top() - 16), "sleep", "0.3", "click", "1"}));
  EXPECT_NE(program->Wait(15000), -1) << "the close button did not end the program";
}

class SwayDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"/usr/bin/sway", "/usr/bin/swaymsg", "/usr/bin/unshare"}) {
      ASSERT_TRUE(Installed(program)) << program << " (tools/debian-packages.txt)";
    }
    ASSERT_TRUE(world_.ok());
    std::ofstream(world_.root + "/sway.conf") << "xwayland disable\n"
                                              << "output HEADLESS-1 resolution 1280x800\n";
    std::vector<std::string> argv = {"/usr/bin/env", "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    // sway refuses to run as root: there it runs as the overflow user of a user namespace of its
    // own, which still owns the root's files of this world.
    if (geteuid() == 0) argv.insert(argv.end(), {"/usr/bin/unshare", "--user"});
    argv.insert(argv.end(), {"/usr/bin/sway", "-c", world_.root + "/sway.conf"});
    compositor_ =
        std::make_unique<e2e::Process>(argv, world_.root + "/sway.out", world_.root + "/sway.log");
    const std::string run = world_.root + "/run";
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          wayland_ = Files(run, "wayland-", ".lock");
          ipc_ = Files(run, "sway-ipc.", ".lock");
          return !wayland_.empty() && !ipc_.empty();
        },
        20000, 50))
        << e2e::ReadText(world_.root + "/sway.log");
    setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
    setenv("SWAYSOCK", ipc_.c_str(), 1);
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
  }
  void TearDown() override {
    world_.KillProgramProcesses();
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SWAYSOCK");
  }

  std::string Sway(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    e2e::Process swaymsg(argv, world_.root + "/swaymsg.out", world_.root + "/swaymsg.log");
    if (swaymsg.Wait(10000) != 0) return std::string();
    return e2e::ReadText(world_.root + "/swaymsg.out");
  }
  // The main window in sway's tree (a tiled container named by the caption): "" when absent, else
  // "urgent", "focused" or "shown".
  std::string MainWindowState() {
    QJsonDocument tree =
        QJsonDocument::fromJson(QByteArray::fromStdString(Sway({"-t", "get_tree"})));
    std::string state;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
      if (node["type"].toString() == "con" && node["app_id"].toString() == "app.alvora.alvora" &&
          node["name"].toString() == "VUQ:: Alvora") {
        state = node["urgent"].toBool() ? "urgent" : node["focused"].toBool() ? "focused" : "shown";
      }
      for (const auto& child : node["nodes"].toArray()) walk(child.toObject());
    };
    walk(tree.object());
    return state;
  }

  e2e::World world_;
  std::unique_ptr<e2e::Process> compositor_;
  std::string wayland_, ipc_;
};

// A second start from sway's exec brings no token: the running window is marked urgent, so the
// user sees on which workspace it is.
TEST_F(SwayDesktop, ASecondStartWithoutATokenMarksTheWindowUrgent) {
  ASSERT_EQ(world_.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v", "AlreadyWelcome",
                        "/t", "REG_DWORD", "/d", "1", "/f"}),
            0);
  std::unique_ptr<e2e::Process> first = world_.Start({"alvora"});
  ASSERT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "focused"; }, 20000, 100));
  ASSERT_FALSE(Sway({"workspace", "2"}).empty());
  ASSERT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "shown"; }, 10000, 100));
  EXPECT_EQ(world_.Run({"alvora"}), 1);
  EXPECT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "urgent"; }, 10000, 100))
      << "the window stayed " << MainWindowState();
  int code = 0;
  EXPECT_FALSE(first->Exited(&code)) << "the first instance ended";
}

}  // namespace
