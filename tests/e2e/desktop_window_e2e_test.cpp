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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/desk.h"
#include "tests/support/x_screen.h"

namespace {

namespace fs = std::filesystem;

// The navigation bar's colour (platform/shell/screen_frame.cpp), to find the window on the screen.
constexpr QRgb kNavigation = qRgb(0x2b, 0x4f, 0x7e);
// The main window's About command (res/resource.h), sent to it as the menu would.
constexpr int kAboutCommand = 32779;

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

// The error output of the program started first in the world (World::Start numbers its files).
std::string ProgramErrors(const std::string& root) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, std::regex(R"(alvora\.\d+\.err)"))) return entry.path().string();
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

// The toplevels of a client's Wayland trace (WAYLAND_DEBUG=1): each one's title and the toplevel
// it named as its parent ("" for none).
struct Toplevel {
  std::string title, parent;
};
std::map<std::string, Toplevel> Toplevels(const std::string& trace) {
  std::map<std::string, Toplevel> toplevels;
  const std::regex title(R"re(-> (xdg_toplevel@\d+)\.set_title\("([^"]*)"\))re");
  const std::regex parent(R"re(-> (xdg_toplevel@\d+)\.set_parent\((xdg_toplevel@\d+|nil)\))re");
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, title)) toplevels[found[1]].title = found[2];
    if (std::regex_search(line, found, parent)) toplevels[found[1]].parent = found[2];
  }
  return toplevels;
}

// mutter places a Wayland client's windows itself, transient ones included (Qt 6.4 cannot mark
// them modal to it): what the program gives it is the parent of every box and dialog.
TEST_F(MutterDesktop, DialogsAndBoxesAreTransientForTheirOwner) {
  setenv("WAYLAND_DEBUG", "1", 1);
  std::unique_ptr<e2e::Process> program = world_.Start({"alvora"});
  unsetenv("WAYLAND_DEBUG");
  auto count = [&](const std::string& caption) {
    int shown = 0;
    for (const auto& [name, toplevel] : Toplevels(e2e::ReadText(ProgramErrors(world_.root))))
      shown += toplevel.title == caption;
    return shown;
  };
  ASSERT_TRUE(e2e::WaitFor([&] { return count("VUQ:: Alvora") == 2; }, 20000, 100))
      << "no welcome box";
  ASSERT_GE(SettledBar().width(), 200) << "no main window on the screen";
  ASSERT_TRUE(Pointer({"key", "Return"}));
  std::unique_ptr<e2e::Process> about_command = world_.Start(
      {"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "0x111", std::to_string(kAboutCommand)});
  ASSERT_TRUE(e2e::WaitFor([&] { return count("About") == 1; }, 20000, 100)) << "no About";
  std::string main_window;
  int transient = 0;
  for (const auto& [name, toplevel] : Toplevels(e2e::ReadText(ProgramErrors(world_.root)))) {
    if (toplevel.title == "VUQ:: Alvora" && toplevel.parent.empty()) main_window = name;
  }
  ASSERT_FALSE(main_window.empty());
  for (const auto& [name, toplevel] : Toplevels(e2e::ReadText(ProgramErrors(world_.root)))) {
    if (name == main_window) continue;
    EXPECT_EQ(toplevel.parent, main_window) << toplevel.title << " has no parent";
    ++transient;
  }
  EXPECT_EQ(transient, 2);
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
  // The client library's trace of the protocol shows the token the second start asked for and
  // the first one's activation with it.
  setenv("WAYLAND_DEBUG", "1", 1);
  std::unique_ptr<e2e::Process> first = world_.Start({"alvora"});
  ASSERT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "focused"; }, 20000, 100));
  ASSERT_FALSE(Sway({"workspace", "2"}).empty());
  ASSERT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "shown"; }, 10000, 100));
  EXPECT_EQ(world_.Run({"alvora"}), 1);
  unsetenv("WAYLAND_DEBUG");
  EXPECT_TRUE(e2e::WaitFor([&] { return MainWindowState() == "urgent"; }, 10000, 100))
      << "the window stayed " << MainWindowState();
  const std::regex given(R"re(xdg_activation_token_v1@\d+\.done\("([^"]+)"\))re");
  std::smatch token;
  const std::string second = e2e::ReadText(world_.root + "/run.err");
  ASSERT_TRUE(std::regex_search(second, token, given)) << "the second start got no token";
  EXPECT_TRUE(e2e::WaitFor(
      [&] {
        return e2e::ReadText(ProgramErrors(world_.root)).find("xdg_activation_v1@") !=
                   std::string::npos &&
               e2e::ReadText(ProgramErrors(world_.root))
                       .find(".activate(\"" + token[1].str() + "\"") != std::string::npos;
      },
      10000, 100))
      << "the running window did not activate with the token " << token[1];
  int code = 0;
  EXPECT_FALSE(first->Exited(&code)) << "the first instance ended";
}

// sway floats a window that has a parent, centred over the workspace its owner fills: the
// welcome box and About float over the main window, not tiled beside it.
TEST_F(SwayDesktop, DialogsAndBoxesFloatOverTheirOwner) {
  std::unique_ptr<e2e::Process> program = world_.Start({"alvora"});
  auto find = [&](const std::string& caption, bool floating) {
    QJsonObject found;
    std::function<void(const QJsonObject&, bool)> walk = [&](const QJsonObject& node, bool in) {
      if (node["app_id"].toString() == "app.alvora.alvora" &&
          node["name"].toString() == caption.c_str() && in == floating)
        found = node;
      for (const auto& child : node["nodes"].toArray()) walk(child.toObject(), in);
      for (const auto& child : node["floating_nodes"].toArray()) walk(child.toObject(), true);
    };
    walk(QJsonDocument::fromJson(QByteArray::fromStdString(Sway({"-t", "get_tree"}))).object(),
         false);
    return found;
  };
  auto rect = [](const QJsonObject& node) {
    const QJsonObject r = node["rect"].toObject();
    return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
  };
  QJsonObject owner, box;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        owner = find("VUQ:: Alvora", false);
        box = find("VUQ:: Alvora", true);
        return !owner.isEmpty() && !box.isEmpty() && rect(box).width() > 0;
      },
      20000, 100))
      << "no floating welcome box over the main window";
  QPoint off = rect(box).center() - rect(owner).center();
  EXPECT_LE(off.manhattanLength(), 40) << "the box is not over its owner";
  ASSERT_FALSE(Sway({"[con_id=" + std::to_string(box["id"].toInt()) + "]", "kill"}).empty());
  ASSERT_TRUE(e2e::WaitFor([&] { return find("VUQ:: Alvora", true).isEmpty(); }, 10000, 100));

  std::unique_ptr<e2e::Process> about_command = world_.Start(
      {"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "0x111", std::to_string(kAboutCommand)});
  QJsonObject about;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        about = find("About", true);
        return !about.isEmpty() && rect(about).width() > 0;
      },
      20000, 100))
      << "About is not floating over its owner";
  off = rect(about).center() - rect(owner).center();
  EXPECT_LE(off.manhattanLength(), 40) << "About is not over its owner";
  EXPECT_TRUE(find("About", false).isEmpty());
}

// A top-level window of the X screen: where it is (its frame's outside left to the window
// manager) and whose transient it is.
struct XWindow {
  std::string id;
  QRect rect;
  std::string transient_for;  // the owner's window id, "" when none
};

class OpenboxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ok());
    desk_ = std::make_unique<x_test::Desk>(world_.root + "/desk");
    ASSERT_TRUE(desk_->Started()) << desk_->Missing() << " (tools/debian-packages.txt)";
    desk_->Enter();
  }
  void TearDown() override { world_.KillProgramProcesses(); }

  std::string Tool(const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"/usr/bin/env", "DISPLAY=" + desk_->Display()};
    full.insert(full.end(), argv.begin(), argv.end());
    e2e::Process tool(full, world_.root + "/tool.out", world_.root + "/tool.err");
    if (tool.Wait(10000) != 0) return std::string();
    return e2e::ReadText(world_.root + "/tool.out");
  }
  // The shown windows titled so, oldest first.
  std::vector<XWindow> Windows(const std::string& title) {
    std::vector<XWindow> found;
    std::string ids;
    if (!desk_->Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids))
      return found;
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
      if (id.empty()) continue;
      XWindow window{id, QRect(), std::string()};
      std::istringstream info(Tool({"/usr/bin/xwininfo", "-id", id}));
      int x = 0, y = 0, w = 0, h = 0;
      for (std::string line; std::getline(info, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + colon + 1);
        if (line.find("Absolute upper-left X") != std::string::npos) x = value;
        if (line.find("Absolute upper-left Y") != std::string::npos) y = value;
        if (line.find("Width:") != std::string::npos) w = value;
        if (line.find("Height:") != std::string::npos) h = value;
      }
      window.rect = QRect(x, y, w, h);
      const std::string transient = Tool({"/usr/bin/xprop", "-id", id, "WM_TRANSIENT_FOR"});
      const auto hash = transient.find("window id # ");
      if (hash != std::string::npos) {
        window.transient_for = transient.substr(hash + 12);
        window.transient_for.erase(window.transient_for.find_last_not_of("\n ") + 1);
      }
      found.push_back(window);
    }
    return found;
  }

  e2e::World world_;
  std::unique_ptr<x_test::Desk> desk_;
};

// On X the program places its windows: a box stands centred over its owner, a dialog exactly over
// it, wherever the user moved it, and both are transient for it (WM_TRANSIENT_FOR), so the window
// manager keeps them above it.
TEST_F(OpenboxDesktop, DialogsAndBoxesStandOverTheirOwner) {
  std::unique_ptr<e2e::Process> program = world_.Start({"alvora"});
  // The main window and its welcome box share the caption; the window manager may still be
  // placing the box when it is first seen.
  XWindow owner, box;
  auto box_over_owner = [&] {
    std::vector<XWindow> windows = Windows("VUQ:: Alvora");
    if (windows.size() != 2) return false;
    const bool first_is_box = !windows[0].transient_for.empty();
    owner = windows[first_is_box ? 1 : 0];
    box = windows[first_is_box ? 0 : 1];
    const QPoint off = box.rect.center() - owner.rect.center();
    // The box's title bar lifts its client area by half the bar's height.
    return !box.transient_for.empty() && std::abs(off.x()) <= 4 && std::abs(off.y()) <= 32;
  };
  EXPECT_TRUE(e2e::WaitFor(box_over_owner, 20000, 100))
      << "the box at " << box.rect.x() << "," << box.rect.y() << " " << box.rect.width() << "x"
      << box.rect.height() << ", transient for '" << box.transient_for << "', its owner at "
      << owner.rect.x() << "," << owner.rect.y() << " " << owner.rect.width() << "x"
      << owner.rect.height();
  ASSERT_FALSE(owner.id.empty()) << "no main window";
  ASSERT_FALSE(box.transient_for.empty()) << "the box is not transient for the main window";
  EXPECT_EQ(std::stoul(box.transient_for, nullptr, 16), std::stoul(owner.id));
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return Windows("VUQ:: Alvora").size() == 1; }, 10000, 100));

  // The user moves the window to a corner; About opens over it there.
  ASSERT_TRUE(desk_->Xdotool({"windowmove", owner.id, "40", "30"}));
  QRect moved;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        std::vector<XWindow> windows = Windows("VUQ:: Alvora");
        if (windows.size() != 1) return false;
        const QRect now = windows[0].rect;
        const bool settled = now == moved && now.topLeft() != owner.rect.topLeft();
        moved = now;
        return settled;
      },
      10000, 100));
  std::unique_ptr<e2e::Process> about_command = world_.Start(
      {"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "0x111", std::to_string(kAboutCommand)});
  XWindow about;
  EXPECT_TRUE(e2e::WaitFor(
      [&] {
        std::vector<XWindow> found = Windows("About");
        if (found.size() != 1) return false;
        about = found[0];
        return about.rect == moved && !about.transient_for.empty();
      },
      10000, 100))
      << "About at " << about.rect.x() << "," << about.rect.y() << " " << about.rect.width() << "x"
      << about.rect.height() << ", transient for '" << about.transient_for << "', its owner at "
      << moved.x() << "," << moved.y() << " " << moved.width() << "x" << moved.height();
  ASSERT_FALSE(about.transient_for.empty()) << "About is not transient for its owner";
  EXPECT_EQ(std::stoul(about.transient_for, nullptr, 16), std::stoul(owner.id));
}

}  // namespace
