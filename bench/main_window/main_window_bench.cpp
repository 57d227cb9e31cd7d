// SPDX-License-Identifier: GPL-3.0-or-later
// The user's start on an X server: from the exec of build/alvora to the moment the weekly grid is
// on the screen, with alvora-notifyd running and a week of alarms in the hive. The screen is a
// private Xvfb whose framebuffer lives in a file, watched through a mapping: the first frame
// holding the grid's last band ends a run. Each run closes the window as the desktop would
// (WM_CLOSE through alvora-wnd) and waits for the process to end, untimed.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The child's standard output goes to the file (or nowhere), its errors nowhere.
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

// A child that was never started is no child: waiting for "any" would wait for the server.
int Reap(pid_t child) {
  if (child <= 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the child ended within the bound (it is reaped then).
bool EndsWithin(pid_t child, int bound_ms) {
  for (int waited = 0; waited < bound_ms; waited += 5) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class World {
 public:
  World() {
    char pattern[] = "/tmp/alvora-bench-window-XXXXXX";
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
    // The server takes a free display number and writes it on its standard output.
    const std::string number_file = root_ + "/x/display";
    xvfb_ = Spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-fbdir",
                   root_ + "/x", "-nolisten", "tcp", "-nocursor"},
                  number_file);
    std::string number;
    for (int i = 0; i < 1000 && number.empty(); ++i) {
      std::ifstream in(number_file);
      std::getline(in, number);
      if (number.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    const std::string frame = root_ + "/x/Xvfb_screen0";
    for (int i = 0; i < 1000 && !fs::exists(frame); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Map(frame);
    service_ = Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd"});
    // A week of alarms, and the welcome already seen: the grid is what comes up.
    const std::string reg = std::string(ALVORA_BUILD_DIR) + "/alvora-reg";
    const std::string key = "HKCU\\Software\\VUQ\\Alvora";
    Reap(Spawn({reg, "add", key, "/v", "AlreadyWelcome", "/t", "REG_DWORD", "/d", "1", "/f"}));
    for (int day = 0; day < 5; ++day)
      Reap(Spawn({reg, "add", key + "\\Weekly", "/v", "Active" + std::to_string(day), "/t",
                  "REG_DWORD", "/d", "1", "/f"}));
  }
  ~World() {
    Reap(Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd", "stop"}));
    if (!EndsWithin(service_, 3000)) {
      kill(service_, SIGKILL);
      Reap(service_);
    }
    if (frame_) munmap(const_cast<unsigned char*>(frame_), frame_size_);
    kill(xvfb_, SIGTERM);
    Reap(xvfb_);
    fs::remove_all(root_);
  }

  bool Ready() const { return frame_ != nullptr; }

  // True when the column of pixels at x holds the Sunday band's colour anywhere.
  bool GridShown() const {
    const int x = 35;
    for (uint32_t y = 0; y < height_; ++y) {
      const unsigned char* p = frame_ + pixels_ + y * bytes_per_line_ + x * 4;
      if (p[2] == 255 && p[1] == 153 && p[0] == 153) return true;
    }
    return false;
  }

  // One start to the first frame with the grid, in seconds; negative on failure.
  double StartToGrid() {
    const auto start = Clock::now();
    const pid_t window = Spawn({std::string(ALVORA_BUILD_DIR) + "/alvora"});
    bool shown = false;
    while (!(shown = GridShown()) && Clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Closed as the desktop's close button does; the role saves and schedules on its way out.
    for (int tries = 0; tries < 100; ++tries) {
      const pid_t send = Spawn(
          {std::string(ALVORA_BUILD_DIR) + "/alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"});
      if (Reap(send) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!EndsWithin(window, 10000)) {
      kill(window, SIGKILL);
      Reap(window);
      return -1;
    }
    while (GridShown()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return shown ? seconds : -1;
  }

 private:
  // The server makes its framebuffer file by writing it out block by block and only then writes
  // the header into it: a file that merely exists may still be short of the frame its header will
  // describe, and a mapping of that short file read at the header's sizes runs off its end (the
  // bench's own SIGSEGV when the machine was busy). So the file is mapped once its header is
  // there and it is as long as the header says, within a bound.
  void Map(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    for (int tries = 0; tries < 1000 && !frame_; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      uint32_t header[25];
      struct stat info {};
      if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
          fstat(fd, &info) != 0) {
        continue;
      }
      for (uint32_t& word : header) word = ntohl(word);
      const uint64_t pixels = uint64_t{header[0]} + uint64_t{header[19]} * 12;
      const uint64_t end = pixels + uint64_t{header[5]} * header[12];
      if (header[0] == 0 || header[5] == 0 || header[12] < 4 * 36 ||
          static_cast<uint64_t>(info.st_size) < end) {
        continue;
      }
      void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
      if (mapped == MAP_FAILED) break;
      frame_size_ = static_cast<size_t>(info.st_size);
      frame_ = static_cast<const unsigned char*>(mapped);
      height_ = header[5];
      bytes_per_line_ = header[12];
      pixels_ = static_cast<size_t>(pixels);
    }
    close(fd);
  }

  std::string root_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t service_ = -1;
  const unsigned char* frame_ = nullptr;
  size_t frame_size_ = 0;
  uint32_t height_ = 0;
  uint32_t bytes_per_line_ = 0;
  size_t pixels_ = 0;
};

void BM_ExecToFirstPaintOfTheGrid(benchmark::State& state) {
  if (!fs::exists("/usr/bin/Xvfb")) {
    state.SkipWithError("no Xvfb");
    return;
  }
  World world;
  if (!world.Ready()) {
    state.SkipWithError("the X server did not come up");
    return;
  }
  world.StartToGrid();  // the first start fills the caches the later ones find, as a login does
  for (auto _ : state) {
    const double seconds = world.StartToGrid();
    if (seconds < 0) {
      state.SkipWithError("the grid did not come up, or the window did not close");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ExecToFirstPaintOfTheGrid)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
