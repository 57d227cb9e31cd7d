// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sway_session.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace sway_test {
namespace fs = std::filesystem;

namespace {

// Starts a headless sway as a child process, waits until its IPC socket answers, and reads windows
// back from it as JSON. The constructor does the whole start, and an early end leaves a reason in
// missing_, which Started() tests. Tree, and through it Window and Focused, go by Msg, which runs
// one swaymsg on ipc_ and takes its output from a fixed file in the folder, so calls must come one
// after another. The constructor removes the display variables from the test's own process; Enter
// then points that process at the new session.
constexpr char kSway[] = "/usr/bin/sway";
constexpr char kSwaymsg[] = "/usr/bin/swaymsg";
constexpr char kUnshare[] = "/usr/bin/unshare";
constexpr int kStartBoundMs = 20000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Tests the condition before the clock, so it runs at least once. The bound is checked only
// between tries: with a condition that itself blocks, such as Msg with its 10 s, the wait can last
// longer than bound_ms.
bool Poll(const std::function<bool()>& condition, int bound_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every window of the tree below node, with the node's own.
void Collect(const QJsonObject& node, std::vector<QJsonObject>* windows) {
  // Outputs, workspaces and split containers carry no pid and are only walked through; what has
  // one is a window.
  if (node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("pid")).toInt() > 0) {
    windows->push_back(node);
  }
  // Tiled and floating children stand in separate lists. An absent list reads as an empty array,
  // which ends the recursion.
  for (const char* list : {"nodes", "floating_nodes"}) {
    for (const auto& child : node.value(QLatin1String(list)).toArray()) {
      Collect(child.toObject(), windows);
    }
  }
}

}  // namespace

SwaySession::SwaySession(const std::string& folder) : folder_(folder) {
  // swaymsg is needed as much as sway, because the start below is judged by its answer.
  if (access(kSway, X_OK) != 0 || access(kSwaymsg, X_OK) != 0) {
    missing_ = "sway";
    return;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) {
    missing_ = "XDG_RUNTIME_DIR";
    return;
  }
  runtime_ = runtime;
  fs::create_directories(folder_);
  // libwayland keeps a wayland-N.lock beside each socket, hence the filter.
  auto sockets = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runtime_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  };
  // Must be taken before sway starts: with wayland-0 here and wayland-0 and wayland-1 afterwards,
  // the session's socket is wayland-1.
  const std::vector<std::string> before = sockets();
  // Chosen here and given to sway in SWAYSOCK, so that swaymsg has a known path instead of one
  // with sway's pid in it.
  ipc_ = folder_ + "/ipc.sock";
  std::ofstream(folder_ + "/config") << "output HEADLESS-1 resolution 1280x800\n"
                                        "xwayland disable\n"
                                        // A window that asks with a token is brought forward.
                                        "focus_on_window_activation focus\n"
                                        "default_border normal\n";
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    argv = {kUnshare, "--user", kSway};
  } else {
    argv = {kSway};
  }
  argv.insert(argv.end(), {"-c", folder_ + "/config"});
  // These are set in the test's own process for the child to inherit, and stay set after the
  // constructor. pixman renders in software, so no GPU is needed.
  setenv("WLR_BACKENDS", "headless", 1);
  setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
  setenv("WLR_RENDERER", "pixman", 1);
  setenv("SWAYSOCK", ipc_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DISPLAY");
  sway_ = std::make_unique<alvora_test::ChildProcess>(argv, folder_ + "/sway.out",
                                                      folder_ + "/sway.log");
  // The first tries fail while sway has no socket yet; that is expected, and they are simply
  // repeated.
  if (!Poll([&] { return Msg({"-t", "get_outputs"}); }, kStartBoundMs)) {
    missing_ = "a running sway (see " + folder_ + "/sway.log)";
    return;
  }
  // sway takes the first free wayland-N of the runtime folder: the one that was not there before.
  for (const std::string& name : sockets()) {
    if (std::find(before.begin(), before.end(), name) == before.end()) wayland_ = name;
  }
  if (wayland_.empty()) missing_ = "sway's Wayland socket";
}

SwaySession::~SwaySession() {
  sway_.reset();
}

std::string SwaySession::Log() const {
  return ReadAll(folder_ + "/sway.log");
}

// Call this before the QApplication is made, since Qt chooses its platform then. A QT_QPA_PLATFORM
// left set would override that choice.
void SwaySession::Enter() const {
  setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
  setenv("SWAYSOCK", ipc_.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
}

bool SwaySession::Msg(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> argv = {kSwaymsg, "-s", ipc_};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out_path = folder_ + "/swaymsg.out";
  alvora_test::ChildProcess msg(argv, out_path, folder_ + "/swaymsg.err");
  // The output is read only after the wait, and out is filled even when the result is false.
  const bool ok = msg.Wait(10000) == 0;
  if (out) *out = ReadAll(out_path);
  return ok;
}

QJsonObject SwaySession::Tree() const {
  std::string out;
  // A failed swaymsg gives an empty object, so Window then reports found = false and Focused "",
  // just as for a session without windows.
  if (!Msg({"-t", "get_tree"}, &out)) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

SwayWindow SwaySession::Window(const std::string& title) const {
  std::vector<QJsonObject> windows;
  Collect(Tree(), &windows);
  SwayWindow found;
  // The loop does not stop at a match: of several windows with the same title, the last in tree
  // order is reported.
  for (const QJsonObject& w : windows) {
    if (w.value(QStringLiteral("name")).toString().toStdString() != title) continue;
    found.found = true;
    found.focused = w.value(QStringLiteral("focused")).toBool();
    found.visible = w.value(QStringLiteral("visible")).toBool();
    found.fullscreen_mode = w.value(QStringLiteral("fullscreen_mode")).toInt();
    const QJsonObject rect = w.value(QStringLiteral("rect")).toObject();
    found.rect = QRect(
        rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
        rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
  }
  return found;
}

std::string SwaySession::Focused() const {
  std::vector<QJsonObject> windows;
  Collect(Tree(), &windows);
  for (const QJsonObject& w : windows) {
    if (w.value(QStringLiteral("focused")).toBool()) {
      return w.value(QStringLiteral("name")).toString().toStdString();
    }
  }
  return "";
}

std::string SwaySession::ActivationToken() const {
  const char* before = std::getenv("WAYLAND_DISPLAY");
  const std::string saved = before ? before : "";
  setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
  const std::string out_path = folder_ + "/token.out";
  alvora_test::ChildProcess asker(
      {"/usr/bin/python3", std::string(ALVORA_SOURCE_DIR) + "/tests/support/activation_token.py"},
      out_path, folder_ + "/token.err");
  // The child has its environment from its start, so the old value can go back before the wait. An
  // empty variable counts as an unset one.
  if (saved.empty()) {
    unsetenv("WAYLAND_DISPLAY");
  } else {
    setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
  }
  if (asker.Wait(10000) != 0) return "";
  // The line end of the script's output is not part of the token and would spoil it for whoever
  // passes it on.
  std::string token = ReadAll(out_path);
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

}  // namespace sway_test
