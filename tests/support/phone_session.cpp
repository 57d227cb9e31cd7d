// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/phone_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace alvora_test {
namespace {

namespace fs = std::filesystem;

// Absolute paths, because Missing() tests them with access(), which searches no PATH. squeekboard
// is left out: the constructor starts it where it is installed and goes on without it elsewhere.
const char* const kPrograms[] = {"/usr/bin/Xvfb",        "/usr/bin/phoc",  "/usr/libexec/phosh",
                                 "/usr/bin/dbus-daemon", "/usr/bin/grim",  "/usr/bin/wtype",
                                 "/usr/bin/xdotool",     "/usr/bin/gdbus", "/usr/bin/wlr-randr"};
// phosh reads one of its schemas from there.
const char* const kSchema = "/usr/share/glib-2.0/schemas/org.gnome.settings-daemon.enums.xml";

// The condition is tried before the clock is read, so one that already holds succeeds even with a
// bound of 0. The bound is checked between tries: a slow condition, such as one that takes a
// picture, can overrun it by its own length.
bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Empty for a file that does not exist or holds nothing yet, which the constructor's waits read as
// "not started so far".
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

// Empty when everything is there; otherwise the missing paths, separated by spaces.
std::string PhoneSession::Missing() {
  std::string missing;
  for (const char* program : kPrograms) {
    if (access(program, X_OK) != 0) missing += std::string(missing.empty() ? "" : " ") + program;
  }
  if (access(kSchema, R_OK) != 0) missing += std::string(missing.empty() ? "" : " ") + kSchema;
  return missing;
}

// Each stage needs what the one before it made known: the display number, the bus address, then
// the Wayland socket. A stage that fails leaves its reason in failure_ and returns instead of
// throwing, so the destructor still runs and ends whatever had been started.
PhoneSession::PhoneSession(const std::string& folder, const std::string& programs)
    : root_(folder), programs_(programs) {
  fs::create_directories(root_);
  for (const char* dir : {"home", "config", "cache", "data", "run"}) {
    fs::create_directories(root_ + "/" + dir);
  }
  // The XDG base directory specification wants the runtime folder open to its owner alone.
  fs::permissions(root_ + "/run", fs::perms::owner_all);
  // Env() puts this into the environment of what it starts, and KillMarked() finds processes by
  // it; the folder in it tells one session from another.
  marker_ = "ALVORA_PHONE_SESSION=" + root_;

  // The X server takes a display number no other holds and writes it on its standard output.
  xvfb_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "720x1440x24",
                               "-nolisten", "tcp", "-noreset"},
      root_ + "/display", root_ + "/xvfb.log");
  if (!WaitUntil([&] { return !FirstLine(root_ + "/display").empty(); }, 10000)) {
    failure_ = "Xvfb did not start";
    return;
  }
  x_display_ = ":" + FirstLine(root_ + "/display");

  // bus_ is still empty here, so Env() leaves the bus address out; calls after it is read below
  // carry it. With --nofork the daemon stays the process that bus_daemon_ holds.
  bus_daemon_ = std::make_unique<ChildProcess>(
      Join(Env(false), {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}),
      root_ + "/bus", root_ + "/bus.log");
  if (!WaitUntil([&] { return !FirstLine(root_ + "/bus").empty(); }, 10000)) {
    failure_ = "the session bus did not start";
    return;
  }
  bus_ = FirstLine(root_ + "/bus");

  // The stream is a temporary: it is closed, and the file complete, at the end of this statement,
  // before phoc reads it. At scale 2 the 720x1440 pixels are 360x720 logical ones.
  std::ofstream(root_ + "/phoc.ini") << "[core]\nxwayland=false\n"
                                     << "[output:X11-1]\nmode = 720x1440\nscale = 2\n";
  // phoc draws into a window on Xvfb, so it needs DISPLAY. The WLR_ settings must stand before the
  // program's path, as env takes the first word without "=" for the command.
  phoc_ = std::make_unique<ChildProcess>(
      Join(Env(true), {"WLR_BACKENDS=x11", "WLR_X11_OUTPUTS=1", "WLR_RENDERER=pixman",
                       "/usr/bin/phoc", "-S", "-C", root_ + "/phoc.ini"}),
      root_ + "/phoc.out", root_ + "/phoc.log");
  wayland_ = root_ + "/run/wayland-0";
  if (!WaitUntil([&] { return fs::exists(wayland_); }, 15000)) {
    failure_ = "phoc did not start";
    return;
  }
  phosh_ = std::make_unique<ChildProcess>(
      Join(Env(false), {"WAYLAND_DISPLAY=wayland-0", "/usr/libexec/phosh", "-U"}),
      root_ + "/phosh.out", root_ + "/phosh.log");
  if (access("/usr/bin/squeekboard", X_OK) == 0) {
    keyboard_ = std::make_unique<ChildProcess>(
        Join(Env(false), {"WAYLAND_DISPLAY=wayland-0", "/usr/bin/squeekboard"}), root_ + "/osk.out",
        root_ + "/osk.log");
  }
  // On a loaded machine phosh takes most of a minute to draw its first picture.
  if (!WaitUntil([&] { return BusNameOwned("org.gnome.Shell"); }, 60000)) {
    failure_ = "phosh did not come up";
    return;
  }
  if (keyboard_ && !WaitUntil([&] { return BusNameOwned("sm.puri.OSK0"); }, 15000)) {
    failure_ = "squeekboard did not come up";
    return;
  }
  // A window mapped before its home screen is drawn and settled may keep stale parts of the fade
  // until it draws them again.
  if (!WaitForHome()) {
    failure_ = "phosh did not show its home screen";
    return;
  }
  started_ = true;
}

// The first pass ends the marked processes and the resets then reap the direct children. The
// second pass catches a service the bus started while the first was still scanning. After a
// constructor that gave up early some pointers are null, and resetting those does nothing.
PhoneSession::~PhoneSession() {
  KillMarked();
  keyboard_.reset();
  phosh_.reset();
  phoc_.reset();
  bus_daemon_.reset();
  xvfb_.reset();
  KillMarked();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// The result is the start of a command line, not an environment block: env -i drops the test's own
// variables, and the caller appends the program. With programs_ "/b" the PATH is
// "/b:/usr/bin:/bin", so programs there win over the system's.
std::vector<std::string> PhoneSession::Env(bool with_x) const {
  const std::string path = (programs_.empty() ? "" : programs_ + ":") + "/usr/bin:/bin";
  std::vector<std::string> env = {"/usr/bin/env",
                                  "-i",
                                  marker_,
                                  "PATH=" + path,
                                  "HOME=" + root_ + "/home",
                                  "XDG_CONFIG_HOME=" + root_ + "/config",
                                  "XDG_CACHE_HOME=" + root_ + "/cache",
                                  "XDG_DATA_HOME=" + root_ + "/data",
                                  "XDG_RUNTIME_DIR=" + root_ + "/run",
                                  "XDG_CURRENT_DESKTOP=Phosh:GNOME",
                                  "XDG_SESSION_TYPE=wayland",
                                  "LANG=C.UTF-8"};
  if (!bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
  if (with_x) env.push_back("DISPLAY=" + x_display_);
  return env;
}

// Every call writes the same run.out, so two must not overlap. The code is -1 when the command ran
// past its bound or a signal ended it; out then holds what it had written so far.
int PhoneSession::Run(const std::vector<std::string>& argv, std::string* out, int bound_ms) const {
  std::string out_path = root_ + "/run.out";
  std::vector<std::string> full = Env(false);
  full.push_back("WAYLAND_DISPLAY=" + wayland_);
  ChildProcess child(Join(full, argv), out_path, root_ + "/run.log");
  int code = child.Wait(bound_ms);
  if (out) {
    std::ifstream in(out_path);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return code;
}

// The fixed pixel format lets two pictures be compared with ==. The image is null when grim fails.
QImage PhoneSession::Shot(const std::string& name) const {
  std::string path = root_ + "/" + name + ".png";
  fs::remove(path);
  if (Run({"/usr/bin/grim", path}) != 0) return QImage();
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Takes device pixels of the screen as it is now turned. On a turned one, 1440x720, the point
// (1000, 300) becomes (500, 600) in the X window.
bool PhoneSession::Tap(QPoint device) const {
  // wlroots' X11 backend maps the pointer on its X window (720 x 1440, never turned) onto the
  // output's box in proportion: on a turned screen x and y are stretched, not swapped.
  QPoint x_point = Turned() ? QPoint(device.x() / 2, device.y() * 2) : device;
  std::vector<std::string> argv =
      Join(Env(true), {"/usr/bin/xdotool", "mousemove", std::to_string(x_point.x()),
                       std::to_string(x_point.y()), "sleep", "0.1", "click", "1"});
  ChildProcess child(argv, "/dev/null", root_ + "/xdotool.log");
  return child.Wait(5000) == 0;
}

// degrees_ changes once wlr-randr has accepted the turn, since the expected width and Tap() depend
// on it. A failed shot has width 0 and is simply tried again.
bool PhoneSession::Turn(int degrees) {
  std::string transform = degrees == 0 ? "normal" : std::to_string(degrees);
  if (Run({"/usr/bin/wlr-randr", "--output", "X11-1", "--transform", transform}) != 0) return false;
  degrees_ = degrees;
  const int width = Turned() ? 1440 : 720;
  return WaitUntil([&] { return Shot("turn").width() == width; }, 10000);
}

bool PhoneSession::SetScale(double scale) const {
  return Run({"/usr/bin/wlr-randr", "--output", "X11-1", "--scale", std::to_string(scale)}) == 0;
}

bool PhoneSession::Key(const std::string& name) const {
  return Run({"/usr/bin/wtype", "-k", name}) == 0;
}

// gdbus prints "(true,)" or "(false,)". Its exit code is not needed: a failed call prints no
// "true" and counts as not owned.
bool PhoneSession::BusNameOwned(const std::string& name) const {
  std::string answer;
  Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name},
      &answer, 5000);
  return answer.find("true") != std::string::npos;
}

bool PhoneSession::WaitForHome() const {
  // The top bar's clock is drawn (white in the black bar), and the same picture twice: no app in
  // front and nothing sliding.
  QImage last;
  return WaitUntil(
      [&] {
        QImage now = Shot("home");
        // Two null images compare equal, so without the null check two failed shots would pass for
        // a settled screen. The first round cannot settle, as last is still null.
        bool settled = !now.isNull() && now == last;
        last = now;
        if (!settled) return false;
        bool clock = false;
        // Device pixels of the unturned screen: 300 to 419 lies around the middle of 720, and row
        // 32 crosses the bar. The pixel tested next, below the bar, must be dark.
        for (int x = 300; x < 420 && !clock; ++x) clock = qGray(now.pixel(x, 32)) > 200;
        return clock && qGray(now.pixel(360, 100)) < 60;
      },
      120000);
}

bool PhoneSession::KeyboardShown() const {
  std::string answer;
  Run({"/usr/bin/gdbus", "call", "--session", "--dest", "sm.puri.OSK0", "--object-path",
       "/sm/puri/OSK0", "--method", "org.freedesktop.DBus.Properties.Get", "sm.puri.OSK0",
       "Visible"},
      &answer, 5000);
  return answer.find("true") != std::string::npos;
}

void PhoneSession::KillMarked() {
  // The bus starts services on demand (dconf, feedbackd, the accessibility bus): they are no
  // children of this test, but carry the session's marker.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entries in environ end with a NUL; matching it too keeps the session in "/tmp/a" from
    // killing that in "/tmp/ab". An environ that cannot be read comes out empty and is passed
    // over.
    if (env.find(marker_ + '\0') == std::string::npos) continue;
    pid_t pid = std::stoi(name);
    if (pid != getpid()) kill(pid, SIGKILL);
  }
}

}  // namespace alvora_test
