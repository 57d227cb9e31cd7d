// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/role_world.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"

// Builds an isolated user environment for each test and drives the real executables in it. SetUp
// points the process environment at a temporary folder, and the service socket, logs and program
// output are then found through it. StartService must come before ServiceList, which reads the
// service through a second run of its executable. TearDown stops the service before deleting the
// folder.
extern char** environ;

namespace role_test {
namespace {

namespace fs = std::filesystem;

// The condition is tested before the bound, so it runs at least once even with a bound of 0. Only
// the sleeps are counted; time spent inside the condition comes on top.
bool WaitUntil(bool (*condition)(void*), void* context, int bound_ms) {
  for (int waited = 0;; waited += 5) {
    if (condition(context)) return true;
    if (waited >= bound_ms) return false;
    usleep(5000);
  }
}

bool ServiceListens(void*) {
  const int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The runtime folder lives as long as the process, as a session's does: the process serves its
// windows' socket in it from its first window on (once a process, as in a session), so a later
// test's children still reach it there. What a test leaves in it goes with the test.
const std::string& ProcessRuntimeDir() {
  // Never destroyed: the handler that removes the folder at exit still reads it.
  static const std::string* const dir = [] {
    char pattern[] = "/tmp/alvora-run-XXXXXX";
    if (!mkdtemp(pattern)) return new std::string();
    static const pid_t owner = getpid();  // not a forked child's to remove
    std::atexit([] {
      std::error_code ignored;
      if (getpid() == owner) fs::remove_all(ProcessRuntimeDir(), ignored);
    });
    return new std::string(pattern);
  }();
  return *dir;
}

// All but the process's own socket (in the program's folder of it).
void EmptyRuntimeDir() {
  const fs::path program = fs::path(ProcessRuntimeDir()) / "alvora";
  const fs::path own = program / ("wnd-" + std::to_string(getpid()));
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ProcessRuntimeDir(), error)) {
    if (entry.path() != program) fs::remove_all(entry.path(), error);
  }
  for (const auto& entry : fs::directory_iterator(program, error)) {
    if (entry.path() != own) fs::remove_all(entry.path(), error);
  }
}

}  // namespace

void RoleWorld::SetUp() {
  char pattern[] = "/tmp/alvora-roles-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  for (const char* dir : {"home", "config", "state", "data"})
    fs::create_directories(root_ + "/" + dir);
  ASSERT_FALSE(ProcessRuntimeDir().empty());
  EmptyRuntimeDir();
  fs::create_directory_symlink(ProcessRuntimeDir(), root_ + "/run");
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", ProcessRuntimeDir().c_str(), 1);
  // No desktop display: a window, if one were made, would go offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  service_log_ = root_ + "/service.log";
  // A zone file of the test's own, watched by the service, so that a test can change the zone.
  zone_ = root_ + "/zone";
  fs::copy_file("/usr/share/zoneinfo/UTC", zone_);
  setenv("TZ", (":" + zone_).c_str(), 1);
}

void RoleWorld::TearDown() {
  StopService();
  // Should ours have died, a client may have started one of its own on demand, detached from
  // us: stop that too, so that nothing of the test stays behind.
  for (int i = 0; i < 10 && ServiceListens(nullptr); ++i) {
    alvora::notify::Request stop;
    stop.op = alvora::notify::Op::kStop;
    alvora::notify::Reply reply;
    alvora::notify::Exchange(stop, &reply, alvora::notify::MonotonicMs() + 2000);
    WaitUntil([](void*) { return !ServiceListens(nullptr); }, nullptr, 2000);
    ADD_FAILURE() << "a service other than the test's own was running";
  }
  EmptyRuntimeDir();
  fs::remove_all(root_);
}

void RoleWorld::StartService() {
  ASSERT_EQ(service_, nullptr);
  service_ =
      new Child({std::string(ALVORA_BUILD_DIR) + "/alvora-notifyd"}, "/dev/null", service_log_);
  ASSERT_TRUE(WaitUntil(ServiceListens, nullptr, 5000)) << ReadFile(service_log_);
}

void RoleWorld::StopService() {
  if (!service_) return;
  alvora::notify::Request stop;
  stop.op = alvora::notify::Op::kStop;
  alvora::notify::Reply reply;
  // The last argument is a point on the monotonic clock, not a duration. The reply is not
  // examined; the exit code below decides whether the stop worked.
  alvora::notify::Exchange(stop, &reply, alvora::notify::MonotonicMs() + 2000);
  EXPECT_EQ(service_->Wait(3000), 0) << ReadFile(service_log_);
  delete service_;  // kills and reaps it if it did not stop
  service_ = nullptr;
}

std::vector<std::string> RoleWorld::ServiceList() {
  // "list" starts a service when none listens; only ours may answer it.
  int code = 0;
  if (!service_ || service_->Exited(&code)) {
    ADD_FAILURE() << "the service is not running: " << ReadFile(service_log_);
    return {};
  }
  RunResult list = RunBuilt("alvora-notifyd", {"list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  std::istringstream text(list.out);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line))
    if (line.rfind("wake\t", 0) != 0) lines.push_back(line);
  return lines;
}

RunResult RoleWorld::RunBuilt(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(ALVORA_BUILD_DIR) + "/" + name};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = root_ + "/run.out";
  const std::string err = root_ + "/run.err";
  fs::remove(err);
  RunResult result;
  {
    // The inner scope destroys the child before its output files are read, so a program that
    // outlived the 10 seconds is no longer writing to them.
    Child child(argv, out, err);
    result.exit_code = child.Wait(10000);
  }
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// A missing or empty file gives an empty string, so failure messages can quote a log that was
// never created.
std::string RoleWorld::ReadFile(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

std::vector<std::string> RoleWorld::ExecArguments(const std::string& entry_path) {
  std::istringstream file(ReadFile(entry_path));
  std::string line;
  std::string exec;
  while (std::getline(file, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::string value;  // the string escapes first
  // The file text "a\\"b" becomes "a\"b" here, and the quoting pass below turns that into the
  // single argument a"b.
  for (size_t i = 0; i < exec.size(); ++i) value += exec[i] == '\\' ? exec[++i] : exec[i];
  std::vector<std::string> args;  // then the quoting
  std::string current;
  bool quoted = false;
  bool in_word = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      current += value[++i];
    } else if (c == '"') {
      quoted = !quoted;
      // A quote alone opens a word, so "" yields an empty argument, while repeated spaces yield
      // none.
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) args.push_back(current);
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  // The last word has no space after it to push it.
  if (in_word) args.push_back(current);
  return args;
}

}  // namespace role_test
