// SPDX-License-Identifier: GPL-3.0-or-later
// The user's start, measured from outside as the desktop sees it: from the exec of build/alvora
// to the X server's first damage of its main window once mapped, over 30 starts on a private
// Xvfb with openbox managing the windows, a session bus and the accessibility bus running, and
// alvora-notifyd with a week of alarms. Reports the median and the slowest start, and the time
// to the window's map. The machine is whatever else it runs meanwhile (a build beside it): the
// slowest against the median says whether anything on the way waits on another process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&files);
  return child;
}

int Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EndsWithin(pid_t child, int bound_ms) {
  for (int waited = 0; waited < bound_ms; waited += 5) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string FirstLine(const std::string& path, int bound_ms) {
  std::string line;
  for (int waited = 0; waited < bound_ms && line.empty(); waited += 10) {
    std::ifstream in(path);
    std::getline(in, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return line;
}

struct Start {
  double mapped_ms = -1;
  double drawn_ms = -1;
  // The window was mapped before this watcher got to it (a loaded machine ran the program first):
  // its map and first damage may have gone unseen, so the start says nothing either way.
  bool seen_late = false;
};

class Desktop {
 public:
  Desktop() {
    char pattern[] = "/tmp/alvora-bench-frame-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root_ = pattern;
    for (const char* dir : {"home", "config", "state", "data", "run", "x"})
      fs::create_directories(root_ + "/" + dir);
    fs::permissions(root_ + "/run", fs::perms::owner_all);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    xvfb_ = Spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                   "tcp", "-nocursor"},
                  root_ + "/x/display");
    const std::string number = FirstLine(root_ + "/x/display", 10000);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    // The session bus, then the accessibility bus it hands out, as a desktop session has them.
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                 root_ + "/x/bus");
    const std::string address = FirstLine(root_ + "/x/bus", 10000);
    if (address.empty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (fs::exists("/usr/libexec/at-spi-bus-launcher"))
      accessibility_ = Spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    window_manager_ = Spawn({"/usr/bin/openbox"});
    service_ = Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd"});
    const std::string reg = std::string(ALVORA_BUILD_DIR) + "/alvora-reg";
    const std::string key = "HKCU\\Software\\VUQ\\Alvora";
    Reap(Spawn({reg, "add", key, "/v", "AlreadyWelcome", "/t", "REG_DWORD", "/d", "1", "/f"}));
    for (int day = 0; day < 5; ++day)
      Reap(Spawn({reg, "add", key + "\\Weekly", "/v", "Active" + std::to_string(day), "/t",
                  "REG_DWORD", "/d", "1", "/f"}));
    Connect();
  }

  ~Desktop() {
    if (x_) xcb_disconnect(x_);
    Reap(Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd", "stop"}));
    for (pid_t* child : {&service_, &window_manager_, &accessibility_, &bus_, &xvfb_}) {
      if (*child <= 0) continue;
      if (child != &service_ || !EndsWithin(*child, 3000)) {
        kill(*child, SIGTERM);
        if (!EndsWithin(*child, 3000)) {
          kill(*child, SIGKILL);
          Reap(*child);
        }
      }
    }
    fs::remove_all(root_);
  }

  bool Ready() const { return x_ != nullptr && damage_event_ != 0; }

  // One start to the first damage of the mapped main window; the window is then closed as the
  // desktop's close button does, and the process waited for, untimed.
  Start StartOnce() {
    Start result;
    std::map<xcb_window_t, bool> ours;  // top-level windows made since the start: mapped yet
    const auto start = Clock::now();
    const pid_t child = Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora"});
    const auto deadline = start + std::chrono::seconds(10);
    auto ms = [&] {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    while (result.drawn_ms < 0 && !result.seen_late && Clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(x_);
      if (!event) {
        pollfd wait{xcb_get_file_descriptor(x_), POLLIN, 0};
        poll(&wait, 1, 50);
        continue;
      }
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (created->parent == root_window_) {
          // Watched from its making, before it can be drawn: its map and its damage.
          const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(x_, created->window, XCB_CW_EVENT_MASK, &mask);
          xcb_damage_create(x_, xcb_generate_id(x_), created->window,
                            XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          ours[created->window] = false;
          xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
              x_, xcb_get_window_attributes(x_, created->window), nullptr);
          if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED &&
              IsOf(created->window, child)) {
            result.seen_late = true;
          }
          free(attributes);
        }
      } else if (type == XCB_MAP_NOTIFY) {
        auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
        auto found = ours.find(mapped->window);
        if (found != ours.end() && mapped->event == mapped->window && IsOf(mapped->window, child)) {
          found->second = true;
          if (result.mapped_ms < 0) result.mapped_ms = ms();
        }
      } else if (type == damage_event_ + XCB_DAMAGE_NOTIFY) {
        auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        auto found = ours.find(damaged->drawable);
        if (found != ours.end() && found->second) result.drawn_ms = ms();
      }
      free(event);
    }
    for (int tries = 0; tries < 200; ++tries) {
      const pid_t send = Spawn(
          {std::string(ALVORA_BUILD_DIR) + "/alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"});
      if (Reap(send) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!EndsWithin(child, 10000)) {
      kill(child, SIGKILL);
      Reap(child);
      result.drawn_ms = -1;
    }
    // What the closed window left in the queue belongs to no later start.
    while (xcb_generic_event_t* left = xcb_poll_for_event(x_)) free(left);
    return result;
  }

 private:
  void Connect() {
    for (int tries = 0; tries < 500 && !x_; ++tries) {
      x_ = xcb_connect(display_.c_str(), nullptr);
      if (xcb_connection_has_error(x_)) {
        xcb_disconnect(x_);
        x_ = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!x_) return;
    root_window_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_, root_window_, XCB_CW_EVENT_MASK, &mask);
    free(xcb_damage_query_version_reply(x_, xcb_damage_query_version(x_, 1, 1), nullptr));
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x_, &xcb_damage_id);
    if (damage && damage->present) damage_event_ = damage->first_event;
    pid_atom_ = Atom("_NET_WM_PID");
    xcb_flush(x_);
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x_, xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
  }

  // The window belongs to the started process (not a frame of the window manager).
  bool IsOf(xcb_window_t window, pid_t child) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x_, xcb_get_property(x_, 0, window, pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool ours = false;
    if (reply && xcb_get_property_value_length(reply) == 4) {
      uint32_t pid = 0;
      std::memcpy(&pid, xcb_get_property_value(reply), sizeof pid);
      ours = static_cast<pid_t>(pid) == child;
    }
    free(reply);
    return ours;
  }

  std::string root_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t bus_ = -1;
  pid_t accessibility_ = -1;
  pid_t window_manager_ = -1;
  pid_t service_ = -1;
  xcb_connection_t* x_ = nullptr;
  xcb_window_t root_window_ = 0;
  uint8_t damage_event_ = 0;
  xcb_atom_t pid_atom_ = XCB_ATOM_NONE;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ExecToFirstDrawnWithAWindowManager(benchmark::State& state) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/dbus-daemon"}) {
    if (!fs::exists(tool)) {
      state.SkipWithError((std::string("no ") + tool).c_str());
      return;
    }
  }
  Desktop desktop;
  if (!desktop.Ready()) {
    state.SkipWithError("the X server or its damage extension did not come up");
    return;
  }
  desktop.StartOnce();  // the first start fills the caches the later ones find, as a login does
  std::vector<double> drawn;
  std::vector<double> mapped;
  int unseen = 0;
  for (auto _ : state) {
    for (int run = 0; run < 30; ++run) {
      const Start start = desktop.StartOnce();
      if (start.drawn_ms < 0 || start.seen_late) {
        // A start the watcher came too late for is started again, a few times at most.
        if (start.seen_late && ++unseen <= 5) {
          --run;
          continue;
        }
        state.SkipWithError(start.seen_late       ? "the watcher came too late for several starts"
                            : start.mapped_ms < 0 ? "a start did not map its window"
                                                  : "a start mapped its window but drew nothing");
        return;
      }
      drawn.push_back(start.drawn_ms);
      mapped.push_back(start.mapped_ms);
    }
  }
  const double median = Median(drawn);
  const double slowest = *std::max_element(drawn.begin(), drawn.end());
  state.counters["median_ms"] = median;
  state.counters["slowest_ms"] = slowest;
  state.counters["slowest_to_median"] = slowest / median;
  state.counters["mapped_median_ms"] = Median(mapped);
  state.counters["starts_seen_late"] = unseen;
  std::printf(
      "exec -> first drawn over %zu starts: median %.1f ms, slowest %.1f ms (%.2f x the "
      "median)\n",
      drawn.size(), median, slowest, slowest / median);
}
BENCHMARK(BM_ExecToFirstDrawnWithAWindowManager)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
