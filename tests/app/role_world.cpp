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

extern char** environ;

namespace role_test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& out_path,
             const std::string& err_path) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
}

Child::~Child() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool Child::Exited(int* exit_code) {
  int status = 0;
  if (pid_ <= 0 || reaped_ || waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

int Child::Wait(int bound_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int waited = 0; !reaped_; waited += 2) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      break;
    }
    if (waited >= bound_ms) return -1;
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RoleWorld::SetUp() {
  char pattern[] = "/tmp/alvora-roles-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  for (const char* dir : {"home", "config", "state", "data", "run"})
    fs::create_directories(root_ + "/" + dir);
  fs::permissions(root_ + "/run", fs::perms::owner_all);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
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
    Child child(argv, out, err);
    result.exit_code = child.Wait(10000);
  }
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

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
  if (in_word) args.push_back(current);
  return args;
}

}  // namespace role_test
