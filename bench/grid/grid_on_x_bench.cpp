// SPDX-License-Identifier: GPL-3.0-or-later
// PaintGrid at 192 DPI into a real X window (grid_paint.h): the dialog shown on a private Xvfb
// through Qt's xcb platform, each repaint flushed to the server. The goal is the offscreen one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/grid/grid_paint.h"
#include "platform/window/display.h"

extern char** environ;

namespace {

// Xvfb on a display of its own, told to end when its last client goes: the application keeps its
// connection to the end of the process, and the server then ends by itself. Answers ":N", or an
// empty text when the server did not come up (and was ended).
std::string StartXServer(const std::string& folder) {
  const std::string number_file = folder + "/display";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, number_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "1",   "-screen",   "0",
                        "1024x768x24",   "-nolisten",  "tcp", "-nocursor", "-terminate",
                        nullptr};
  pid_t server = -1;
  const bool spawned =
      posix_spawn(&server, argv[0], &files, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&files);
  if (!spawned) return {};
  std::string number;
  for (int waited = 0; waited < 10000 && number.empty(); waited += 10) {
    std::ifstream in(number_file);
    std::getline(in, number);
    if (number.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (number.empty()) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return {};
  }
  return ":" + number;
}

void BM_PaintGridAt192DpiOnX(benchmark::State& state) {
  window_test::IsolateUserFolders();  // before the server: it answers in this test's folder
  if (access("/usr/bin/Xvfb", X_OK) != 0) {
    state.SkipWithError("no /usr/bin/Xvfb");
    return;
  }
  // One server for the process: its repetitions enter here again with the application made.
  static const std::string display = StartXServer(std::getenv("HOME"));
  if (display.empty()) {
    state.SkipWithError("Xvfb did not come up");
    return;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  // No desktop's accessibility bus hears of the paints: the figure is the drawing's.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  grid_test::Start(2, 0, 2);
  if (!alvora::HasRealDisplay()) {
    state.SkipWithError("Qt did not reach the X server");
    return;
  }
  grid_bench::TimePaints(state);
}
BENCHMARK(BM_PaintGridAt192DpiOnX)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
