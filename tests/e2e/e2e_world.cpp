// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/e2e_world.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/audio/sample_volume.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"

// Gives a test a private user environment and a handful of ways to drive the built programs in it.
// The World constructor makes a temporary folder and points HOME and the XDG variables of the
// calling process at it, so it has to come before anything that is started. Most methods then run
// a build-folder executable through Run and parse the text it printed, while NotifyAt calls the
// notification API directly in the calling process. Results are read from files below the root:
// captured output, the service log and the raw sound file. The free functions convert times, split
// listings and poll, since the service and the alert work asynchronously.
extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

namespace {

// Class and title together identify the alert both when listing windows and when sending to one,
// so they must equal what the alert gives its window; otherwise AlertListed reports false while it
// rings.
const char* const kAlertClass = "CSAlvoraBubble";
const char* const kAlertTitle = "VUQ:: Alvora Alert";

}  // namespace

std::string Built(const std::string& name) {
  return std::string(ALVORA_BUILD_DIR) + "/" + name;
}

// A dword in a .reg file is written as eight hex digits, padded with zeros: 420 becomes 000001a4.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a bound of 0, and
// once more after the last sleep. The bound does not interrupt a slow condition; the wait can
// overrun by one step and one evaluation. The steady clock keeps changes of the wall clock out of
// it.
bool WaitFor(const std::function<bool()>& condition, int bound_ms, int step_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t AlarmTimeOf(int year, int month, int day, int hour, int minute, int second) {
  // The zero after the month is the day of the week, which SystemTimeToFileTime ignores. No time
  // zone is applied, so local time stays local.
  SYSTEMTIME local = {static_cast<WORD>(year),
                      static_cast<WORD>(month),
                      0,
                      static_cast<WORD>(day),
                      static_cast<WORD>(hour),
                      static_cast<WORD>(minute),
                      static_cast<WORD>(second),
                      0};
  FILETIME file = {};
  SystemTimeToFileTime(&local, &file);
  return (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

// Milliseconds are dropped, which makes the result a multiple of 10,000,000 units.
uint64_t AlarmTimeNow() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return AlarmTimeOf(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

std::string TimeText(uint64_t time, char middle) {
  FILETIME file = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SYSTEMTIME t = {};
  FileTimeToSystemTime(&file, &t);
  char text[64];
  // The remainders leave a date with a four-digit year unchanged and bound the width of each
  // field, so the text is 19 characters long.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.wYear % 10000u,
                t.wMonth % 100u, t.wDay % 100u, middle, t.wHour % 100u, t.wMinute % 100u,
                t.wSecond % 100u);
  return text;
}

std::vector<std::string> PendingLines(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("event\t", 0) != 0) lines.push_back(line);
  }
  return lines;
}

uint64_t Halves(const std::map<std::string, uint32_t>& hive, const std::string& high,
                const std::string& low) {
  // With 1 in the high half and 2 in the low one the result is 4294967298. A stored zero cannot be
  // told from a missing half.
  auto h = hive.find(high);
  auto l = hive.find(low);
  if (h == hive.end() || l == hive.end()) return 0;
  return (static_cast<uint64_t>(h->second) << 32) | l->second;
}

World::World() {
  char pattern[] = "/tmp/alvora-e2e-XXXXXX";
  // On failure root stays empty and ok() false; the empty root also keeps the destructor from
  // removing anything.
  if (!mkdtemp(pattern)) return;
  root = pattern;
  for (const char* dir : {"home", "config", "state", "data", "run"})
    fs::create_directories(root + "/" + dir);
  // The XDG rules want the runtime folder open to its owner alone, whatever the umask left.
  fs::permissions(root + "/run", fs::perms::owner_all);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  // No display of any kind: the alert must find its own way (the offscreen platform).
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
  out_path = root + "/OUT";
  // The null slave discards the sound while the plugin copies it to out_path. Raw format writes no
  // header, so the file's size is exactly the number of sample bytes, which SoundedBytes relies
  // on.
  std::ofstream(root + "/home/.asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                          << out_path << "\"; format \"raw\" }\n";
  service_log = root + "/service.log";
  ok_ = true;
}

World::~World() {
  KillProgramProcesses();
  StopService();
  // The folder goes last: stopping the service still writes run.out there and probes the lock
  // below it.
  if (!root.empty()) fs::remove_all(root);
}

bool World::StartService(const std::vector<std::string>& prefix) {
  // The wrapper's words come first and the daemon's path follows as its argument; with no prefix
  // the daemon is started directly.
  std::vector<std::string> argv = prefix;
  argv.push_back(Built("alvora-notifyd"));
  service_ = std::make_unique<Process>(argv, "/dev/null", service_log);
  // Ready means that the socket accepts a connection, not merely that the process exists. The
  // probe closes its connection at once.
  return WaitFor(
      [] {
        const int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
        if (fd >= 0) close(fd);
        return fd >= 0;
      },
      15000);  // under faketime and the sanitizers on a loaded machine a start takes seconds
}

void World::StopService() {
  // A service started on demand by a program is no child of this world: asked to stop, it does,
  // and it has gone once its one-instance lock is free (a new one would otherwise find it held).
  Run({"alvora-notifyd", "stop"});
  WaitFor(
      [&] {
        // A lock file that cannot be opened counts as a service that has gone. When the probe does
        // get the lock, closing the descriptor releases it again.
        const int fd = open((root + "/run/alvora/notifyd.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
      },
      5000);
  // Empty when StartService was not called or the service was already stopped, so a second call is
  // harmless here.
  if (!service_) return;
  service_->Wait(3000);
  service_.reset();  // killed and reaped if it did not stop
}

int World::Run(const std::vector<std::string>& argv, std::string* out, int bound_ms) {
  std::vector<std::string> full = argv;
  // Callers pass the bare name of the executable, and argv must hold at least that; the other
  // arguments go through unchanged.
  full[0] = Built(argv[0]);
  const std::string out_file = root + "/run.out";
  int code;
  {
    // The inner scope destroys the child before its output is read, so even one that outran the
    // bound is dead and writes no more. Each Run uses the same two files; a caller that needs the
    // text must take it through out.
    Process child(full, out_file, root + "/run.err");
    code = child.Wait(bound_ms);
  }
  if (out) *out = ReadText(out_file);
  return code;
}

std::unique_ptr<Process> World::Start(const std::vector<std::string>& argv) {
  std::vector<std::string> full = argv;
  full[0] = Built(argv[0]);
  // Shared by all worlds and never reset, so two starts of one program write to different files,
  // such as alvora.1.out and alvora.2.out. The caller owns the returned process, and dropping it
  // kills the child.
  static int serial = 0;
  const std::string base = root + "/" + argv[0] + "." + std::to_string(++serial);
  return std::make_unique<Process>(full, base + ".out", base + ".err");
}

bool World::PrepareHive(const Firing& f) {
  // Day 0 of the count, 1601-01-01, was a Monday, so the remainder runs from 0 for Monday to 6 for
  // Sunday; a count of 11 days gives 4, Friday.
  const int day = static_cast<int>(f.fired / 10000000ull / 86400ull % 7);
  std::ostringstream reg;
  reg << "Windows Registry Editor Version 5.00\n\n"
      << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n"
      << "\"Active\"=dword:00000001\n"
      << "\"Times\"=dword:" << Hex8(f.times) << "\n"
      << "\"Every\"=dword:" << Hex8(f.every) << "\n"
      << "\"Snooze\"=dword:0000012c\n"
      << "\"Volume\"=dword:" << Hex8(f.volume) << "\n"
      << "\"DoNotHi\"=dword:" << Hex8(static_cast<uint32_t>(f.do_not >> 32)) << "\n"
      << "\"DoNotLo\"=dword:" << Hex8(static_cast<uint32_t>(f.do_not)) << "\n\n";
  const char* columns[2] = {"Weekly", "ThisWeek"};
  const int minutes[2] = {f.weekly_minute, f.this_week_minute};
  for (int c = 0; c < 2; ++c) {
    reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\" << columns[c] << "]\n";
    for (int d = 0; d < 7; ++d) {
      // Only the fired day can be active. The other slots are still written, as inactive at 420
      // (7:00), so nothing of an earlier round survives; a minute of -1 is likewise stored as
      // inactive at 420, not as a negative number.
      const bool active = d == day && minutes[c] >= 0;
      reg << "\"Active" << d << "\"=dword:" << Hex8(active ? 1 : 0) << "\n"
          << "\"Minute" << d << "\"=dword:" << Hex8(active ? minutes[c] : 420) << "\n";
    }
    reg << "\n";
  }
  reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Quick]\n"
      << "\"AlarmTimeHi\"=dword:" << Hex8(static_cast<uint32_t>(f.fired >> 32)) << "\n"
      << "\"AlarmTimeLo\"=dword:" << Hex8(static_cast<uint32_t>(f.fired))
      << "\n"
      // No occurrence handled yet: an earlier round's record would make this one a second start.
      << "\"HandledHi\"=dword:00000000\n"
      << "\"HandledLo\"=dword:00000000\n"
      << "\"RingOwed\"=dword:00000000\n";
  const std::string file = root + "/hive.reg";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the import reads it.
  std::ofstream(file) << reg.str();
  return Run({"alvora-reg", "import", file}) == 0;
}

uint64_t World::SoundedBytes() const {
  std::error_code error;
  // The error overload turns a file that does not exist yet into 0 instead of an exception.
  const auto size = fs::file_size(out_path, error);
  return error ? 0 : size;
}

bool World::AlertListed() {
  std::string windows;
  Run({"alvora-wnd", "list"}, &windows);
  return windows.find(std::string(kAlertClass) + "\t" + kAlertTitle) != std::string::npos;
}

int World::SendToAlert(unsigned message, unsigned wparam, std::string* answer) {
  return Run({"alvora-wnd", "send", kAlertClass, kAlertTitle, std::to_string(message),
              std::to_string(wparam)},
             answer);
}

std::map<std::string, uint32_t> World::HiveDwords() {
  std::string text;
  std::map<std::string, uint32_t> values;
  // A failed query gives an empty map, in which a lookup with [] then yields 0.
  if (Run({"alvora-reg", "query", "HKCU\\Software\\VUQ\\Alvora", "/s"}, &text) != 0) return values;
  std::istringstream lines(text);
  std::string line;
  std::string sub_key;
  const std::string top = "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora";
  while (std::getline(lines, line)) {
    if (line.rfind(top, 0) == 0) {
      // A key line sets the prefix for the values that follow: the Quick key gives "Quick\", the
      // top key itself an empty prefix.
      sub_key = line.size() > top.size() ? line.substr(top.size() + 1) + "\\" : "";
      continue;
    }
    std::istringstream words(line);
    std::string name, type, data;
    if (words >> name >> type >> data && type == "REG_DWORD") {
      // Base 16 accepts the data with or without 0x: 0x1a4 is 420.
      values[sub_key + name] = static_cast<uint32_t>(std::stoul(data, nullptr, 16));
    }
  }
  return values;
}

bool World::NotifyAt(int year, int month, int day, int hour, int minute, int second,
                     uint32_t replace, uint32_t* handle, const std::string& application) {
  // The trigger keeps only a pointer into this string, so it must outlive the call below. The
  // separators are turned into backslashes, the form of a Windows path.
  std::u16string path = alvora::FromUtf8(application.empty() ? Built("alvora") : application);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof(trigger);
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = path.data();
  trigger.stStartTime = {static_cast<WORD>(year),
                         static_cast<WORD>(month),
                         0,
                         static_cast<WORD>(day),
                         static_cast<WORD>(hour),
                         static_cast<WORD>(minute),
                         static_cast<WORD>(second),
                         0};
  // A replace of 0 becomes a null handle, which asks for a new notification.
  HANDLE set = CeSetUserNotificationEx(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(replace)),
                                       &trigger, nullptr);
  // On failure the caller's handle is set to 0 rather than left as it was.
  if (handle) *handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set));
  return set != nullptr;
}

std::string World::ServiceList() {
  std::string text;
  Run({"alvora-notifyd", "list"}, &text);
  const size_t first = text.find('\n');
  return first == std::string::npos ? std::string() : text.substr(first + 1);
}

std::vector<pid_t> World::ProgramProcesses() {
  std::vector<pid_t> found;
  std::error_code error;
  // The exe links in /proc hold resolved paths, so the build path has to be resolved too before
  // the two can be compared.
  const std::string program = fs::canonical(Built("alvora"), error).string();
  const std::string marker = "XDG_RUNTIME_DIR=" + root + "/run";
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_error;
    // A process that has died but is not yet reaped has no readable exe link and so does not
    // match; waiting for an empty result therefore does not depend on reaping.
    if (fs::read_symlink(entry.path() / "exe", link_error).string() != program) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entries in environ end with a NUL. Including it in the search makes the whole value match,
    // so a longer path that merely begins with this one does not count.
    if (env.find(marker + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

void World::KillProgramProcesses() {
  for (pid_t pid : ProgramProcesses()) {
    kill(pid, SIGCONT);
    kill(pid, SIGKILL);
  }
  // The service ignores SIGCHLD, so the kernel reaps the ones it started.
  WaitFor([&] { return ProgramProcesses().empty(); }, 3000);
}

std::vector<unsigned char> BuiltInRing(uint32_t volume) {
  std::vector<unsigned char> wave =
      ReadBytes(std::string(ALVORA_SOURCE_DIR) + "/res/sounds/default.wav");
  // The samples are taken to start at byte 44, after a plain WAV header. A missing file or one
  // without samples gives an empty result; otherwise the ring is the file's size less 44, so 8044
  // bytes give 8000.
  if (wave.size() <= 44) return {};
  std::vector<unsigned char> samples(wave.begin() + 44, wave.end());
  std::vector<unsigned char> scaled(samples.size());
  alvora::ScaleSamples(samples.data(), scaled.data(), samples.size(), alvora::PcmFormat{1, 8000, 8},
                       volume);
  return scaled;
}

}  // namespace e2e
