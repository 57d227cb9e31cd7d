// SPDX-License-Identifier: GPL-3.0-or-later
#include "service_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol_io.h"

namespace notify_test {

// Runs the real service as a child process inside a throwaway per-user environment and offers
// tests short calls to drive and observe it. SetUp builds the folders and exports the variables
// that later children inherit, so it must precede a service start. Process wraps fork, exec,
// output capture and reaping, and both the service and its "list" command run through it. Results
// come back through the pipe of "list", the record file and the log, while stop requests go over
// the socket. Waiting relies on WaitUntil, which tests the condition before the deadline, so a
// zero bound still checks once.
bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  int64_t deadline = alvora::notify::MonotonicMs() + bound_ms;
  for (;;) {
    if (condition()) return true;
    if (alvora::notify::MonotonicMs() >= deadline) return false;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// If the pipe or the fork fails, pid_ stays at -1; Wait then returns -1 and the destructor signals
// nothing. capture_stderr needs capture_stdout, which alone creates the pipe.
Process::Process(const std::vector<std::string>& argv, const std::string& log_path,
                 bool capture_stdout, const std::function<void()>& in_child, bool capture_stderr) {
  int out[2] = {-1, -1};
  if (capture_stdout && pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // dup2 clears close-on-exec on the copy, so the program keeps descriptor 1 while the original
    // pipe ends vanish at exec.
    dup2(capture_stdout ? out[1] : null, 1);
    dup2(capture_stderr ? out[1] : log >= 0 ? log : null, 2);
    // Runs after the standard streams are in place and before exec, so the hook can add
    // descriptors or variables for the child alone.
    if (in_child) in_child();
    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    // _exit skips the parent's exit handlers and buffered output, which the forked copy also
    // holds.
    _exit(127);
  }
  if (capture_stdout) {
    // While this process held the write end, reading could never reach the end of the pipe.
    close(out[1]);
    out_fd_ = out[0];
  }
}

Process::~Process() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGTERM);
    if (Wait(3000) < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
}

int Process::Wait(int bound_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  bool ended =
      WaitUntil([&] { return reaped_ || waitpid(pid_, &status, WNOHANG) == pid_; }, bound_ms);
  if (!ended) return -1;
  reaped_ = true;
  // A signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Process::Signal(int signal_number) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

std::string Process::Output(int bound_ms) {
  std::string text;
  int64_t deadline = alvora::notify::MonotonicMs() + bound_ms;
  while (out_fd_ >= 0) {
    int64_t left = deadline - alvora::notify::MonotonicMs();
    pollfd entry{out_fd_, POLLIN, 0};
    // A timeout leaves ended_ false and returns the text so far; a closed pipe also wakes poll,
    // and read then gives 0.
    if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) != 1) break;
    char buffer[4096];
    ssize_t got = read(out_fd_, buffer, sizeof buffer);
    if (got <= 0) {
      ended_ = true;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

namespace {

// The applications a test's service started that still run, wherever they now belong: each
// names the test's record file in its environment. A service that ended leaves its started ones
// to init, which no test reaps.
void KillApplicationsRecordingTo(const std::string& record) {
  const std::string mark = "ALVORA_TEST_RECORD=" + record;
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    // Names that are not numbers, such as "self", convert to 0, and kill with pid 0 would hit this
    // process's whole group.
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream environ_file("/proc/" + std::string(entry->d_name) + "/environ");
    std::string text((std::istreambuf_iterator<char>(environ_file)),
                     std::istreambuf_iterator<char>());
    for (size_t at = 0; at < text.size(); at = text.find('\0', at) + 1) {
      // The terminating NUL is part of the comparison, so a record path that merely starts with
      // this one does not match.
      if (text.compare(at, mark.size() + 1, mark + '\0') == 0) {
        kill(pid, SIGKILL);
        break;
      }
      // Without this exit, npos + 1 would wrap to 0 and the scan would start over for ever.
      if (text.find('\0', at) == std::string::npos) break;
    }
  }
  closedir(proc);
}

}  // namespace

void ServiceTest::SetUp() {
  // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/notify-service-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  for (const char* name : {"home", "config", "state", "data", "run"}) {
    ASSERT_EQ(mkdir((root_ + "/" + name).c_str(), 0700), 0);
  }
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  record_ = root_ + "/record";
  log_ = root_ + "/service.log";
  setenv("ALVORA_TEST_RECORD", record_.c_str(), 1);
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  // A sanitized service under faketime's preload must not refuse to run for the load order.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept: "a=1" becomes "a=1:verify_asan_link_order=0", and an empty value
  // gets no leading colon.
  setenv("ASAN_OPTIONS",
         (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0")
             .c_str(),
         1);
  // A private copy lets a test replace the zone without touching the system's file.
  zone_ = root_ + "/zone";
  std::ifstream source("/usr/share/zoneinfo/UTC", std::ios::binary);
  std::ofstream(zone_, std::ios::binary) << source.rdbuf();
  setenv("TZ", (":" + zone_).c_str(), 1);
  tzset();
  // Services that detach themselves, and what they start, come back to this process.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void ServiceTest::TearDown() {
  if (service_) StopService();
  service_.reset();
  // Anything detached that reached this process as its reaper.
  alvora::notify::Request stop;
  // A detached service is not held in service_, so only the socket reaches it. The result is
  // ignored because often none is listening.
  stop.op = alvora::notify::Op::kStop;
  alvora::notify::Reply ignored;
  alvora::notify::Exchange(stop, &ignored, alvora::notify::MonotonicMs() + 2000);
  // waitpid gives 0 while children still run and a pid for each one reaped; only ECHILD means none
  // are left.
  WaitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }, 3000);
  KillApplicationsRecordingTo(record_);
  // Write permission comes back first, since rm cannot empty a folder that is read-only.
  std::system(("chmod -R u+w '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'").c_str());
}

std::string ServiceTest::ServicePath() const {
  return ALVORA_BUILD_DIR "/alvora-notifyd";
}
std::string ServiceTest::RecordAppPath() const {
  return ALVORA_BUILD_DIR "/tests/notify_record_app";
}

std::u16string ServiceTest::ProgramPath(const std::string& posix) {
  std::u16string path = alvora::FromUtf8(posix);
  for (char16_t& c : path) c = c == u'/' ? u'\\' : c;
  return path;
}

// execv does not search PATH, so a prefix must begin with a full path. Any earlier service must be
// stopped first: the new one is started before the assignment destroys the old Process.
void ServiceTest::StartService(const std::vector<std::string>& prefix,
                               const std::function<void()>& in_child) {
  std::vector<std::string> argv = prefix;
  argv.push_back(ServicePath());
  service_ = std::make_unique<Process>(argv, log_, false, in_child);
  bool listening = WaitUntil(
      [] {
        int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
        if (fd >= 0) close(fd);
        return fd >= 0;
      },
      5000);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(listening) << Log();
}

void ServiceTest::StopService() {
  alvora::notify::Request stop;
  stop.op = alvora::notify::Op::kStop;
  alvora::notify::Reply reply;
  EXPECT_TRUE(alvora::notify::Exchange(stop, &reply, alvora::notify::MonotonicMs() + 3000));
  EXPECT_EQ(service_->Wait(3000), 0);
  service_.reset();
}

std::vector<std::string> ServiceTest::ListEntries() {
  Process list({ServicePath(), "list"}, log_, true);
  std::string output = list.Output();  // read first: a long listing fills the pipe
  EXPECT_EQ(list.Wait(5000), 0);
  std::istringstream text(output);
  std::vector<std::string> lines;
  std::string line;
  std::getline(text, line);  // the wake mode
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

std::string ServiceTest::WakeLine() {
  Process list({ServicePath(), "list"}, log_, true);
  EXPECT_EQ(list.Wait(5000), 0);
  std::string text = list.Output();
  return text.substr(0, text.find('\n'));
}

// A missing file gives an empty list, so tests can poll this before any application has started.
std::vector<std::string> ServiceTest::Records() {
  std::ifstream file(record_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

// Every process given log_ appends here, so the text spans all service starts of one test.
std::string ServiceTest::Log() {
  std::ifstream file(log_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

SYSTEMTIME ServiceTest::LocalIn(int64_t seconds, int64_t* instant) {
  // The current second is cut, not rounded: at 10.9 s, an offset of 1 gives 11, only 0.1 s away.
  time_t when = time(nullptr) + seconds;
  if (instant) *instant = when;
  tm local{};
  localtime_r(&when, &local);
  SYSTEMTIME time{};
  // tm counts years from 1900 and months from 0, so January 2030 arrives as 130 and 0.
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  time.wSecond = static_cast<WORD>(local.tm_sec);
  return time;
}

HANDLE ServiceTest::Set(HANDLE replace, const SYSTEMTIME& due, const std::u16string& app) {
  // The trigger takes a pointer to mutable text, hence a local copy that lives until the call
  // returns.
  std::u16string path = app;
  CE_NOTIFICATION_TRIGGER trigger{};
  trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = path.data();
  trigger.stStartTime = due;
  CE_USER_NOTIFICATION user{};
  return CeSetUserNotificationEx(replace, &trigger, &user);
}

}  // namespace notify_test
