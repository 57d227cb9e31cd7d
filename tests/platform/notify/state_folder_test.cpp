// SPDX-License-Identifier: GPL-3.0-or-later
// The real alvora-notifyd and what it trusts of the disk: its state file only as a regular file of
// a state's size, its state folder only as this user's, and its own executable only while it is
// the one installed (an upgrade runs the new one in its place, a removal ends it).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/notify/notify.h"
#include "platform/notify/protocol_io.h"
#include "platform/notify/service_store.h"
#include "service_fixture.h"
#include "tests/support/own_namespace.h"

namespace notify_test {
namespace {

void Copy(const std::string& from, const std::string& to) {
  std::ifstream source(from, std::ios::binary);
  std::ofstream(to, std::ios::binary) << source.rdbuf();
  chmod(to.c_str(), 0755);
}

// What `alvora-notifyd check` prints, and its status.
int RunCheck(const std::string& service, const std::string& log, std::string* out,
             const std::function<void()>& in_child = {}) {
  Process check({service, "check"}, log, true, in_child);
  *out = check.Output(20000);
  return check.Wait(20000);
}

pid_t ChildOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t ppid = -1;
    fields >> state >> ppid;
    if (ppid == parent && state != "Z") found = pid;
  }
  closedir(proc);
  return found;
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A link to a device, a folder or a pipe in the state file's place: the service moves it aside,
// says so, and serves; the check names it and ends normally. The old service read /dev/zero
// without end (a memory limit keeps the machine safe from that here) and the check aborted on a
// folder.
TEST_F(ServiceTest, AStateFileThatIsNoRegularFileIsMovedAsideAndTheServiceServes) {
  const std::string folder = root_ + "/state/alvora";
  const std::string path = folder + "/notifyd.state";
  const struct {
    const char* what;
    std::string make;
    const char* said;
  } cases[] = {
      {"a link to a device", "ln -s /dev/zero '" + path + "'", "a symbolic link"},
      {"a folder", "mkdir '" + path + "'", "a folder"},
      {"a pipe", "mkfifo '" + path + "'", "a pipe"},
  };
  const auto bounded = [] {
  // A sanitizer maps terabytes of shadow memory at the start, which no address-space limit
  // admits: there the plain build's run is the one that keeps the machine safe.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
  };
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const auto& c : cases) {
    std::system(("rm -rf '" + path + "' '" + path + ".bad'").c_str());
    ASSERT_EQ(std::system(c.make.c_str()), 0) << c.what;

    std::string out;
    const int code = RunCheck(ServicePath(), log_, &out, bounded);
    EXPECT_TRUE(code == 0 || code == 1) << c.what << ": the check ends normally (" << code << ")\n"
                                        << out;
    EXPECT_NE(out.find("cannot be read (it is " + std::string(c.said)), std::string::npos)
        << c.what << ": " << out;

    StartService({}, bounded);
    EXPECT_NE(Log().find("kept as " + path + ".bad"), std::string::npos) << c.what << Log();
    ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr) << c.what;
    EXPECT_EQ(ListEntries().size(), 1u) << c.what;
    StopService();
    std::string text;
    std::string why;
    EXPECT_EQ(alvora::notifyd::ReadStateFile(path, &text, &why), alvora::notifyd::StateFile::kRead)
        << c.what << ": the next write took its place";
    std::remove(path.c_str());
  }
}

// Another user's state folder (or file), or one others may write into, could hold lines that have
// this user's service start their program: the service refuses it at once and starts nothing, the
// check says so as a blocker, and the starter of an on-demand service hears why.
TEST_F(ServiceTest, RefusesAStateFolderOrFileThatIsNotTheUsersOwn) {
  const std::string folder = root_ + "/state/alvora";
  const std::string path = folder + "/notifyd.state";
  // Due an hour ago: a service that loaded it would start it at once.
  std::ostringstream planted;
  planted << "alvora-notifyd state 1\nnext 2\nn 1 4 " <<
      [] {
        time_t past = time(nullptr) - 3600;
        tm local{};
        localtime_r(&past, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        return std::string(text);
      }() << " "
          << time(nullptr) - 7200 << " =" << RecordAppPath() << " =\nend\n";
  // Another user's: as root one of nobody's, as a normal user a folder and a file of root's,
  // which the user namespace shows as the overflow uid's.
  const bool root = geteuid() == 0;
  const std::string stranger_folder = root ? root_ + "/stranger" : "/usr/share/zoneinfo";
  const std::string stranger_file = root ? root_ + "/stranger-state" : "/etc/passwd";
  if (root) {
    ASSERT_EQ(mkdir(stranger_folder.c_str(), 0755), 0);
    std::ofstream(stranger_folder + "/notifyd.state") << planted.str();
    std::ofstream(stranger_file) << planted.str();
    ASSERT_EQ(chown((stranger_folder + "/notifyd.state").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(stranger_folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(stranger_file.c_str(), 65534, 65534), 0);
    chmod(stranger_file.c_str(), 0644);
  }
  const struct {
    const char* what;
    std::function<void()> make;      // in the test, before the service starts
    std::function<void()> in_child;  // in the service's and the check's child
    const char* said;
  } cases[] = {
      {"a folder open to others' writes",
       [&] {
         mkdir(folder.c_str(), 0700);
         chmod(folder.c_str(), 0777);
         std::ofstream(path) << planted.str();
       },
       {},
       "others may write into it (mode 0777)"},
      {"a file open to others' writes",
       [&] {
         mkdir(folder.c_str(), 0700);
         std::ofstream(path) << planted.str();
         chmod(path.c_str(), 0666);
       },
       {},
       "others may write into it (mode 0666)"},
      {"another user's folder", [&] { mkdir(folder.c_str(), 0700); },
       [&] { test_support::BindInOwnNamespace(stranger_folder, folder); },
       "it belongs to another user (uid"},
      {"another user's file",
       [&] {
         mkdir(folder.c_str(), 0700);
         std::ofstream(path) << "mount point\n";
         chmod(path.c_str(), 0600);
       },
       [&] { test_support::BindInOwnNamespace(stranger_file, path); },
       "it belongs to another user (uid"},
  };
  for (const auto& c : cases) {
    std::system(("rm -rf '" + folder + "'").c_str());
    c.make();
    Process service({ServicePath()}, log_, true, c.in_child, true);
    EXPECT_EQ(service.Wait(3000), 1) << c.what;
    const std::string said = service.Output(1000);
    EXPECT_NE(said.find("refusing the state folder " + folder + ": "), std::string::npos)
        << c.what << ": " << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;

    Process background({ServicePath(), "--background"}, log_, true, c.in_child, true);
    EXPECT_EQ(background.Wait(3000), 1) << c.what << ": the on-demand start fails at once";
    EXPECT_NE(background.Output(1000).find("refusing the state folder"), std::string::npos)
        << c.what;

    std::string out;
    EXPECT_EQ(RunCheck(ServicePath(), log_, &out, c.in_child), 1) << c.what << out;
    EXPECT_NE(out.find("state     refusing the state folder " + folder), std::string::npos)
        << c.what << ": " << out;
    EXPECT_NE(out.find("An alarm set now will not ring:\n  - refusing the state folder"),
              std::string::npos)
        << c.what << ": " << out;
    EXPECT_TRUE(Records().empty()) << c.what << ": the planted line started nothing";
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

// An upgrade renames a new executable over the running one: the service runs it in its own place
// (the same process, so the applications it started stay its children) with every pending
// notification, a started one still in its care, and its socket. A removal ends it.
TEST_F(ServiceTest, RunsItsReplacedExecutableKeepingAllItHoldsAndEndsWhenItIsRemoved) {
  const std::string bin = root_ + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  const std::string service = bin + "/alvora-notifyd";
  Copy(ServicePath(), service);
  Copy(ServicePath() + "-check", service + "-check");
  setenv("ALVORA_TEST_HANG", "1", 1);  // the started application stays at work until killed
  Process running({service}, log_);
  unsetenv("ALVORA_TEST_HANG");
  ASSERT_TRUE(WaitUntil(
      [] {
        int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
        if (fd >= 0) close(fd);
        return fd >= 0;
      },
      5000))
      << Log();
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  const SYSTEMTIME soon = LocalIn(1);
  HANDLE started = Set(nullptr, soon);
  ASSERT_NE(started, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Records().size() == 1 && ChildOf(running.pid()) > 0; }, 5000))
      << Log();
  const pid_t first_start = ChildOf(running.pid());

  // The upgrade: a new file renamed over the old one.
  Copy(ServicePath(), bin + "/.alvora-notifyd.new");
  const ino_t fresh = Inode(bin + "/.alvora-notifyd.new");
  ASSERT_EQ(rename((bin + "/.alvora-notifyd.new").c_str(), service.c_str()), 0);
  const std::string exe = "/proc/" + std::to_string(running.pid()) + "/exe";
  ASSERT_TRUE(WaitUntil([&] { return Inode(exe) == fresh; }, 5000)) << Log();
  EXPECT_NE(Log().find("was replaced; running the new one"), std::string::npos) << Log();
  // Its socket stayed open: a client calling meanwhile is answered.
  ASSERT_TRUE(WaitUntil([&] { return ListEntries().size() == 2; }, 5000)) << Log();
  std::string out;
  RunCheck(service, log_, &out);
  EXPECT_NE(out.find("service   running"), std::string::npos) << out;

  // The started one is still in its care: killed before it replaced its notification, it is
  // started again, by the new executable, with the same reading.
  ASSERT_EQ(kill(first_start, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return Records().size() == 2; }, 5000)) << Log();
  char reading[40];
  std::snprintf(reading, sizeof reading, "[%04d-%02d-%02dT%02d:%02d:%02d]", soon.wYear, soon.wMonth,
                soon.wDay, soon.wHour, soon.wMinute, soon.wSecond);
  EXPECT_NE(Records()[1].find(reading), std::string::npos) << Records()[1];
  EXPECT_NE(Log().find("starting it again"), std::string::npos) << Log();
  // And a notification set now still comes due and starts.
  HANDLE later = Set(nullptr, LocalIn(1));
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Records().size() == 3; }, 5000)) << Log();
  // Done with: cleared, so that their applications' end is not answered by a new start.
  EXPECT_TRUE(CeClearUserNotification(started));
  EXPECT_TRUE(CeClearUserNotification(later));
  for (pid_t child; (child = ChildOf(running.pid())) > 0;) {
    kill(child, SIGKILL);
    WaitUntil([&] { return ChildOf(running.pid()) != child; }, 2000);
  }

  // The removal: the service ends, saying so; what it held stays in the state file.
  ASSERT_EQ(unlink(service.c_str()), 0);
  EXPECT_EQ(running.Wait(5000), 0) << Log();
  EXPECT_NE(Log().find("its executable " + service + " was removed; ending"), std::string::npos)
      << Log();
  EXPECT_EQ(RunCheck(ServicePath(), log_, &out), 1) << out;
  EXPECT_NE(out.find("service   not running"), std::string::npos) << out;
  EXPECT_NE(out.find("an alarm is pending, but the service does not run"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace notify_test
