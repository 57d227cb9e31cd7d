// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/desk.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace x_test {
namespace {

namespace fs = std::filesystem;

// The condition is tested before the clock, so it runs at least once, and a slow condition can
// overrun bound_ms because it is not interrupted.
bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that is absent or empty gives an empty string, so callers need not tell the two apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// openbox names itself on the root (_NET_SUPPORTING_WM_CHECK) some tens of milliseconds before it
// manages anything; a window mapped in between stays unmapped for good. Its work area is set once
// it has taken the screen's existing windows and reads its events.
bool WindowManagerReady(const std::string& display, const std::string& folder, int bound_ms) {
  return WaitUntil(
      [&] {
        // Each round starts a new xprop whose output file is truncated first, so the answer never
        // mixes with that of an earlier round.
        alvora_test::ChildProcess probe({"/usr/bin/env", "DISPLAY=" + display, "/usr/bin/xprop",
                                         "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"},
                                        folder + "/xprop.out", folder + "/xprop.err");
        if (probe.Wait(5000) != 0) return false;
        const std::string answer = ReadFile(folder + "/xprop.out");
        // Both properties must be printed with a value; the name alone would also appear in
        // xprop's message for a property that is not set.
        return answer.find("window id") != std::string::npos &&
               answer.find("_NET_WORKAREA(CARDINAL) =") != std::string::npos;
      },
      bound_ms);
}

// The steps build on each other: tools, X server, bus, window manager. The first failure fills
// missing_, which makes Started() false, and returns. Check Started() before using the desk: when
// a tool is missing, screen_ is still null and Display() reads through it.
Desk::Desk(const std::string& folder) : folder_(folder) {
  fs::create_directories(folder);
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool",
                           "/usr/bin/dbus-daemon", "/usr/bin/xprop", "/usr/bin/xwininfo"}) {
    if (!fs::exists(tool)) {
      missing_ = std::string(tool) + " is not installed";
      return;
    }
  }
  screen_ = std::make_unique<XScreen>(folder + "/x");
  if (!screen_->Started()) {
    missing_ = "Xvfb did not start";
    return;
  }
  // The socket's path is chosen here rather than read from the daemon, so bus_ is known in advance
  // and the appearance of the file tells that the daemon is listening.
  const std::string socket = folder + "/bus";
  bus_ = "unix:path=" + socket;
  bus_daemon_ = std::make_unique<alvora_test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=" + bus_},
      "/dev/null", folder + "/bus.err");
  if (!WaitUntil([&] { return fs::exists(socket); }, 10000)) {
    missing_ = "the session bus did not start: " + ReadFile(folder + "/bus.err");
    return;
  }
  // The window manager with its defaults; it owns the screen once it names itself on the root.
  window_manager_ = std::make_unique<alvora_test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + Display(),
                               "DBUS_SESSION_BUS_ADDRESS=" + bus_, "/usr/bin/openbox",
                               "--sm-disable"},
      "/dev/null", folder + "/openbox.err");
  const bool managed = WindowManagerReady(Display(), folder, 10000);
  if (!managed) missing_ = "openbox did not take the screen: " + ReadFile(folder + "/openbox.err");
}

// Members go in reverse order of declaration: the window manager first, then the bus, and the X
// server they were started beside last.
Desk::~Desk() = default;

// This changes the environment of the whole process and nothing puts it back. Qt reads these
// variables when the application object is created, so call it before that. Removing
// WAYLAND_DISPLAY and naming xcb keep the program on the desk's X server even when the test is run
// from a Wayland session.
void Desk::Enter() const {
  setenv("DISPLAY", Display().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
}

// Every call writes the same xdotool.out, so calls must not overlap. out is filled even when the
// command fails or runs out of time.
bool Desk::Xdotool(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> argv{"/usr/bin/env", "DISPLAY=" + Display(), "/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out_path = folder_ + "/xdotool.out";
  alvora_test::ChildProcess tool(argv, out_path, folder_ + "/xdotool.err");
  const bool ok = tool.Wait(10000) == 0;
  if (out) *out = ReadFile(out_path);
  return ok;
}

bool Desk::Key(const std::string& keys) const {
  std::vector<std::string> args{"key", "--delay", "40"};
  std::istringstream words(keys);
  // Each word becomes an argument of its own: "F10 Down Return" is three key presses in turn,
  // while "shift+Tab" stays one chord.
  for (std::string word; words >> word;) args.push_back(word);
  return Xdotool(args);
}

bool Desk::Type(const std::string& text) const {
  return Xdotool({"type", "--delay", "40", text});
}

// Moving and clicking are chained in one xdotool command, so no second process has to start
// between them.
bool Desk::Click(int x, int y) const {
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

QRect Desk::WaitForWindow(const std::string& title, int bound_ms) const {
  QRect found;
  WaitUntil(
      [&] {
        std::string ids;
        // The title goes into the pattern unescaped, so characters such as "(" or "." act as
        // regular expression syntax. A search without a match fails, and the wait goes on.
        if (!Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids)) return false;
        std::istringstream lines(ids);
        std::string id, last;
        while (std::getline(lines, id)) {
          // The search prints one window id per line; the last one that is not empty is kept.
          if (!id.empty()) last = id;
        }
        // xwininfo's absolute corner: xdotool's adds the frame's extents once more.
        std::string geometry;
        alvora_test::ChildProcess info(
            {"/usr/bin/env", "DISPLAY=" + Display(), "/usr/bin/xwininfo", "-id", last},
            folder_ + "/xwininfo.out", folder_ + "/xwininfo.err");
        if (last.empty() || info.Wait(5000) != 0) return false;
        geometry = ReadFile(folder_ + "/xwininfo.out");
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream values(geometry);
        for (std::string line; std::getline(values, line);) {
          // Splitting at the first colon turns "  Width: 640" into the name "  Width" and the
          // value 640, as atoi skips the spaces. The window's title comes after the first colon of
          // its own line, so a title containing "Width" cannot be taken for a size. The match is
          // case-sensitive, which keeps "Border width" out.
          const auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          const std::string name = line.substr(0, colon);
          const int value = std::atoi(line.c_str() + colon + 1);
          if (name.find("Absolute upper-left X") != std::string::npos) x = value;
          if (name.find("Absolute upper-left Y") != std::string::npos) y = value;
          if (name.find("Width") != std::string::npos) w = value;
          if (name.find("Height") != std::string::npos) h = value;
        }
        found = QRect(x, y, w, h);
        // A window that has no size yet keeps the wait going; if time runs out then, the rectangle
        // returned is an empty one.
        return w > 0 && h > 0;
      },
      bound_ms);
  return found;
}

int Desk::WindowCount(const std::string& title) const {
  std::string ids;
  Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids);
  int count = 0;
  std::istringstream lines(ids);
  // A failed search leaves no ids, which gives a count of 0.
  for (std::string id; std::getline(lines, id);) count += !id.empty();
  return count;
}

bool Desk::WindowShown(const std::string& title) const {
  return Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
}

}  // namespace x_test
