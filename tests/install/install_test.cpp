// SPDX-License-Identifier: GPL-3.0-or-later
// This build installed into a temporary prefix as a user installs it, then used from there in a
// private world: every part is in its place, the installed program registers and schedules
// through the installed service (started on demand), and an alarm rings through it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/notify/notify.h"
#include "tests/e2e/e2e_world.h"

namespace {

namespace fs = std::filesystem;

// Runs cmake's install step into a folder inside a throwaway world, then drives the installed
// executables as child processes and judges them by exit code, printed text, process list and
// sound output. The fixture makes a fresh world and a fresh install for each test, and its
// teardown stops the service and waits until no process of the copy is left. One test looks only
// at files; one sets file capabilities as root and runs the service as another user; one imports
// settings, lets the program register, then schedules an alarm due in seconds and follows it from
// sound to Dismiss. Settings must be imported before the program or the alert that reads them
// starts.
constexpr uint64_t kUnitsPerSecond = 10000000ull;
// Has to agree with the Volume of 2 that ImportHive stores: the ring computed from this value is
// compared byte for byte with what the device received.
constexpr uint32_t kMediumVolume = 0xDDDDDDDDu;

// A dword in a .reg file is written as eight hex digits, so short values are padded: 420 becomes
// 000001a4. A 32-bit value never needs more than eight, so the buffer has room to spare.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Whole days since 1 January 1601, where FILETIME counting starts, modulo 7. That day was a
// Monday, so 0 is Monday and 6 is Sunday; day 8 gives 1, a Tuesday. The result is the digit in the
// names Active0 to Active6 and Minute0 to Minute6.
int DayOf(uint64_t time) {
  return static_cast<int>(time / kUnitsPerSecond / 86400 % 7);
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    prefix = world.root + "/prefix";
    // The closing slash matters: names are appended directly, and InstalledProcesses takes this
    // string as a path prefix, which without the slash would also match a sibling folder whose
    // name begins with bin.
    bin = prefix + "/bin/";
    // Away from the source and the build tree: the installed copy must not need either.
    ASSERT_EQ(chdir((world.root + "/home").c_str()), 0);
    // The prefix is given at install time, not at configure time, so files that hold absolute
    // paths, such as the systemd unit, must take it up here.
    e2e::Process install({ALVORA_CMAKE, "--install", ALVORA_BUILD_DIR, "--prefix", prefix},
                         world.root + "/install.out", world.root + "/install.err");
    ASSERT_EQ(install.Wait(120000), 0) << e2e::ReadText(world.root + "/install.err");
  }

  // GoogleTest calls this even when an assertion ended the test early, so a service may still be
  // running here. The polite stop gets about one second (100 rounds of 10 ms), then SIGKILL goes
  // out once, and the loop gives up after about three seconds in all.
  void TearDown() override {
    Run({"alvora-notifyd", "stop"});
    for (int round = 0; round < 300 && !InstalledProcesses().empty(); ++round) {
      if (round == 100) {
        for (pid_t pid : InstalledProcesses()) kill(pid, SIGKILL);
      }
      usleep(10000);
    }
    EXPECT_TRUE(InstalledProcesses().empty()) << "an installed process was left behind";
    // The working directory was moved into the world by SetUp, and the world member is destroyed
    // after this method; the test process must not still be standing in it.
    if (chdir("/") != 0) ADD_FAILURE() << "cannot leave the world's folder";
  }

  // Runs an installed executable to its end: its exit code, its output.
  int Run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    // Only the first element is turned into an installed path, so callers pass bare program names
    // and nothing is looked up through PATH.
    std::vector<std::string> full = argv;
    full[0] = bin + argv[0];
    const std::string out_file = world.root + "/installed.out";
    // The inner block ends the Process object before the output file is read. Each call uses the
    // same output file, so a caller that needs the text must ask for it in that call.
    int code;
    {
      e2e::Process child(full, out_file, world.root + "/installed.err");
      code = child.Wait(15000);
    }
    if (out) *out = e2e::ReadText(out_file);
    return code;
  }

  // The processes of this world that run an installed executable, as (pid, file name).
  std::vector<pid_t> InstalledProcesses(const std::string& name = "") {
    // Returns process ids only. With an empty name any executable under bin counts; with a name
    // the whole path must be equal, so asking for alvora does not count alvora-notifyd. Processes
    // that end during the scan or cannot be read yield empty strings and drop out without an
    // error.
    std::vector<pid_t> found;
    std::error_code error;
    const std::string marker = "XDG_RUNTIME_DIR=" + world.root + "/run";
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_error;
      const std::string exe = fs::read_symlink(entry.path() / "exe", link_error).string();
      if (exe.rfind(bin, 0) != 0 || (!name.empty() && exe != bin + name)) continue;
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Entries in environ end in a zero byte, and including it demands the whole value: a runtime
      // folder that merely starts with the same path does not match. This keeps processes of other
      // worlds out of the count and away from the SIGKILL in TearDown.
      if (env.find(marker + '\0') != std::string::npos) found.push_back(std::stoi(pid));
    }
    return found;
  }

  // The settings of one alarm day through the installed alvora-reg: the day's alarm at the
  // minute in both columns, and the pending alarm's time (0: none).
  bool ImportHive(int day, int minute, uint64_t pending) {
    // Both columns get the same week: the chosen day is active at the given minute, the other six
    // are inactive at 420, which is 07:00. Times is 1, so an alarm rings once and the sound file
    // can be compared with a single ring.
    std::ostringstream reg;
    reg << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n"
        << "\"Active\"=dword:00000001\n\"Times\"=dword:00000001\n\"Every\"=dword:0000003c\n"
        << "\"Snooze\"=dword:0000012c\n\"Volume\"=dword:00000002\n"
        << "\"DoNotHi\"=dword:00000000\n\"DoNotLo\"=dword:00000000\n\n";
    for (const char* column : {"Weekly", "ThisWeek"}) {
      reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\" << column << "]\n";
      for (int d = 0; d < 7; ++d) {
        reg << "\"Active" << d << "\"=dword:" << Hex8(d == day ? 1 : 0) << "\n"
            << "\"Minute" << d << "\"=dword:" << Hex8(d == day ? minute : 420) << "\n";
      }
      reg << "\n";
    }
    // The 64-bit time is split over two dwords, high half and low half; the second cast keeps just
    // the lower 32 bits.
    reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Quick]\n"
        << "\"AlarmTimeHi\"=dword:" << Hex8(static_cast<uint32_t>(pending >> 32)) << "\n"
        << "\"AlarmTimeLo\"=dword:" << Hex8(static_cast<uint32_t>(pending)) << "\n";
    const std::string file = world.root + "/hive.reg";
    std::ofstream(file) << reg.str();
    return Run({"alvora-reg", "import", file}) == 0;
  }

  e2e::World world;
  std::string prefix;
  std::string bin;
};

TEST_F(Installed, EveryPartIsInItsPlace) {
  for (const char* name : {"alvora", "alvora-notifyd", "alvora-reg", "alvora-wnd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(access((bin + name).c_str(), X_OK), 0);
    EXPECT_TRUE(fs::exists(prefix + "/share/man/man1/" + name + ".1.gz"));
  }
  // The health check is a helper, not a command for users, so it must be in libexec and, as the
  // next check demands, absent from bin.
  EXPECT_EQ(access((prefix + "/libexec/alvora/alvora-notifyd-check").c_str(), X_OK), 0)
      << "the health check, run by alvora-notifyd check, beside no program of the user's";
  EXPECT_FALSE(fs::exists(bin + "alvora-notifyd-check"));
  EXPECT_TRUE(fs::exists(prefix + "/share/alvora/alvora.html")) << "the user guide with the data";
  EXPECT_FALSE(fs::exists(bin + "alvora.html")) << "bin/ holds programs only";
  EXPECT_TRUE(fs::exists(prefix + "/share/applications/app.alvora.alvora.desktop"));
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/" + size + "/apps/app.alvora.alvora.png"))
        << size;
  }
  const std::string svg =
      e2e::ReadText(prefix + "/share/icons/hicolor/scalable/apps/app.alvora.alvora.svg");
  // A reverse search limited to position 0 is a starts-with test: the file must open with the svg
  // element itself, with no XML declaration before it.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos);
  // Drawn as shapes, not as the pixels of a bitmap.
  EXPECT_NE(svg.find("<circle "), std::string::npos);
  EXPECT_EQ(svg.find("<rect "), std::string::npos);
  const std::string unit = e2e::ReadText(prefix + "/lib/systemd/user/alvora-notifyd.service");
  // The line breaks on both sides make this a match of the whole line, so extra arguments or
  // another prefix would fail.
  EXPECT_NE(unit.find("\nExecStart=" + bin + "alvora-notifyd\n"), std::string::npos) << unit;

  const std::string metainfo = prefix + "/share/metainfo/app.alvora.alvora.metainfo.xml";
  ASSERT_TRUE(fs::exists(metainfo));
  // The validator is optional: where it is not installed the remaining checks still run. It is
  // told to stay off the network, so the result does not depend on a connection.
  if (access("/usr/bin/appstreamcli", X_OK) == 0) {
    e2e::Process validate({"/usr/bin/appstreamcli", "validate", "--pedantic", "--no-net", metainfo},
                          world.root + "/validate.out", world.root + "/validate.err");
    EXPECT_EQ(validate.Wait(60000), 0) << e2e::ReadText(world.root + "/validate.out");
    EXPECT_EQ(e2e::ReadText(world.root + "/validate.out"), "✔ Validation was successful.\n")
        << "not even a pedantic remark";
  }
  EXPECT_NE(e2e::ReadText(metainfo).find("<project_license>GPL-3.0-or-later</project_license>"),
            std::string::npos);
  // Each screenshot names a picture of docs/images by its path.
  const std::string metadata = e2e::ReadText(metainfo);
  for (size_t at = metadata.find("/docs/images/"); at != std::string::npos;
       at = metadata.find("/docs/images/", at + 1)) {
    // Skips the leading slash and stops at the next tag: a URL ending in /docs/images/main.png
    // followed by a closing tag gives docs/images/main.png, which is then looked up in the source
    // tree.
    const std::string name = metadata.substr(at + 1, metadata.find('<', at) - at - 1);
    EXPECT_TRUE(fs::exists(std::string(ALVORA_SOURCE_DIR) + "/" + name)) << name;
  }
}

// Installed by root, the service's file carries CAP_WAKE_ALARM alone: a user's service then has
// the machine woken for its alarms, and a capability set by hand beyond it makes the service
// refuse to run, in one line that names the excess and the remedy.
TEST_F(Installed, TheServiceHoldsCapWakeAlarmAloneAndRefusesMore) {
  if (geteuid() != 0) GTEST_SKIP() << "only root installs with file capabilities";
  ASSERT_EQ(access("/usr/sbin/getcap", X_OK), 0) << "libcap2-bin is not installed";
  const std::string service = bin + "alvora-notifyd";
  auto tool = [&](const std::vector<std::string>& argv) {
    e2e::Process child(argv, world.root + "/tool.out", world.root + "/tool.err");
    EXPECT_EQ(child.Wait(10000), 0) << e2e::ReadText(world.root + "/tool.err");
    return e2e::ReadText(world.root + "/tool.out");
  };
  // Comparing the whole output, not searching in it, is what proves that no second capability is
  // present.
  EXPECT_EQ(tool({"/usr/sbin/getcap", service}), service + " cap_wake_alarm=ep\n");

  // A user of the machine (nobody), with folders of its own, reaches the installed copy.
  constexpr uid_t kUser = 65534;
  // Another user needs search permission on each folder down to the executable, or the exec would
  // fail before the service could say anything.
  for (const std::string& dir : {world.root, prefix, prefix + "/bin"}) chmod(dir.c_str(), 0755);
  const std::string home = world.root + "/user";
  // The empty entry comes first and stands for the home folder itself. Root creates these folders,
  // so without the chown the user could not write in them.
  for (const char* dir : {"", "/run", "/state", "/config"}) {
    fs::create_directories(home + dir);
    ASSERT_EQ(chown((home + dir).c_str(), kUser, kUser), 0);
  }
  chmod((home + "/run").c_str(), 0700);
  // Runs the service executable as uid 65534 with an environment built from nothing, so the
  // world's own variables do not leak in and the user's folders are the ones used. An empty
  // command adds no argument, which makes the service run in the foreground. Returns exit code and
  // standard output; the old error file is removed first so that text from an earlier run cannot
  // be taken for this one's.
  auto as_user = [&](const std::string& command, std::string* err = nullptr) {
    std::remove((world.root + "/user.err").c_str());
    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "/usr/bin/env",
                                     "-i",
                                     "PATH=/usr/bin:/bin",
                                     "HOME=" + home,
                                     "XDG_RUNTIME_DIR=" + home + "/run",
                                     "XDG_STATE_HOME=" + home + "/state",
                                     "XDG_CONFIG_HOME=" + home + "/config",
                                     service};
    if (!command.empty()) argv.push_back(command);
    e2e::Process child(argv, world.root + "/user.out", world.root + "/user.err");
    const int code = child.Wait(15000);
    if (err) *err = e2e::ReadText(world.root + "/user.err");
    return std::make_pair(code, e2e::ReadText(world.root + "/user.out"));
  };
  // InstalledProcesses cannot see these services, because their runtime folder is the user's and
  // not the world's. They are found by executable path and by the owner of their /proc folder,
  // which is the user the process runs as.
  auto services_of_user = [&] {
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      struct stat info {};
      if (fs::read_symlink(entry.path() / "exe", error) == fs::path(service) &&
          stat(entry.path().c_str(), &info) == 0 && info.st_uid == kUser)
        ++found;
    }
    return found;
  };

  auto [listed, listing] = as_user("list");
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(listing.rfind("wake\tthe machine is woken from suspend", 0), 0u) << listing;
  std::string check = as_user("check").second;
  EXPECT_NE(check.find("suspend   the machine is woken from suspend for an alarm (the service "
                       "holds CAP_WAKE_ALARM)\n"),
            std::string::npos)
      << check;
  EXPECT_EQ(as_user("stop").first, 0);
  // A running process keeps the capabilities it started with, so the old service must be gone
  // before the file's capabilities are changed.
  EXPECT_TRUE(e2e::WaitFor([&] { return services_of_user() == 0; }, 5000));

  tool({"/usr/sbin/setcap", "cap_wake_alarm,cap_sys_time=ep", service});
  std::string said;
  EXPECT_EQ(as_user("list", &said).first, 1);
  EXPECT_EQ(said,
            "alvora-notifyd: refusing to run with capabilities beyond cap_wake_alarm "
            "(cap_sys_time); give it only that one: sudo setcap cap_wake_alarm=ep " +
                service + "\n");
  EXPECT_EQ(as_user("", &said).first, 1) << "serving in the foreground is refused too";
  EXPECT_NE(said.find("refusing to run"), std::string::npos);
  // A refusal must also leave nothing running behind it.
  EXPECT_EQ(services_of_user(), 0);

  // Without the capability the check says how to grant it.
  tool({"/usr/sbin/setcap", "-r", service});
  check = as_user("check").second;
  EXPECT_NE(check.find("the service lacks CAP_WAKE_ALARM): an alarm due while the machine sleeps "
                       "rings at resume; to have it wake the machine: sudo setcap "
                       "cap_wake_alarm=ep " +
                       service + "\n"),
            std::string::npos)
      << check;
}

TEST_F(Installed, TheInstalledProgramSchedulesAndRingsThroughTheInstalledService) {
  // The login: the register role sets tomorrow's alarm, starting the service beside it.
  const uint64_t now = e2e::AlarmTimeNow();
  // Exactly a day ahead, used for its weekday and date only; the alarm itself is at 07:00 (minute
  // 420), so it lies in the future whatever the time is now.
  const uint64_t tomorrow = now + 86400 * kUnitsPerSecond;
  ASSERT_TRUE(ImportHive(DayOf(tomorrow), 7 * 60, 0));
  EXPECT_EQ(Run({"alvora", "JustRegister"}), 1);
  // Nothing in this test has started a service before, so the one found here was started by the
  // register run.
  ASSERT_EQ(InstalledProcesses("alvora-notifyd").size(), 1u) << "the installed service runs";
  std::string listing;
  ASSERT_EQ(Run({"alvora-notifyd", "list"}, &listing), 0);
  // The first ten characters are the date; the time of day is replaced by the alarm's.
  const std::string tomorrow_seven = e2e::TimeText(tomorrow).substr(0, 10) + " 07:00:00";
  EXPECT_NE(listing.find("\t" + tomorrow_seven + "\t" + bin + "alvora\tAppRunToHandleNotification"),
            std::string::npos)
      << listing;
  std::string check;
  EXPECT_EQ(Run({"alvora-notifyd", "check"}, &check), 0) << check;

  // An alarm due in a few seconds, for the installed program: the installed service starts it
  // and it rings.
  uint64_t due = now + 3 * kUnitsPerSecond;
  // Keeps the due time off the exact start of a minute: at 11:59:57 three seconds more give
  // 12:00:00, which becomes 12:00:01. The stored minute is then 720, and the due time lies just
  // after it.
  if (due / kUnitsPerSecond % 60 == 0) due += kUnitsPerSecond;
  const int minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
  // The pending time in the settings and the start time of the trigger below come from the same
  // value, so the alert finds its own occurrence in the store.
  ASSERT_TRUE(ImportHive(DayOf(due), minute, due));
  // The low half comes first in a FILETIME, the reverse of the order in which ImportHive writes
  // the halves.
  FILETIME file = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
  SYSTEMTIME local = {};
  FileTimeToSystemTime(&file, &local);
  std::u16string application;
  // The application is named in the Windows manner, with backslashes. Widening char by char is
  // right for ASCII paths only.
  for (char c : bin + "alvora") application += c == '/' ? u'\\' : static_cast<char16_t>(c);
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof(trigger);
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = application.data();
  trigger.stStartTime = local;
  // The null handle asks for a new notification instead of changing an existing one. The string
  // behind lpszApplication must live until this call.
  ASSERT_NE(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);

  const std::vector<unsigned char> ring = e2e::BuiltInRing(kMediumVolume);
  ASSERT_FALSE(ring.empty());
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        std::error_code error;
        // On failure file_size returns the largest possible value, which would pass the
        // comparison; the error check keeps a file that does not exist yet from counting as a full
        // ring.
        return fs::file_size(world.out_path, error) >= ring.size() && !error;
      },
      20000))
      << "no sound reached the device";
  // The wait accepts a longer file, but equality does not: there must be one ring, at the stored
  // volume, and nothing after it.
  EXPECT_EQ(e2e::ReadBytes(world.out_path), ring);
  ASSERT_EQ(InstalledProcesses("alvora").size(), 1u) << "the installed program rang";

  // Sound can reach the device before the window is listed, so the window is awaited separately
  // before a command is sent to it.
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        std::string windows;
        Run({"alvora-wnd", "list"}, &windows);
        return windows.find("CSAlvoraBubble\tVUQ:: Alvora Alert") != std::string::npos;
      },
      10000));
  EXPECT_EQ(Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "0x0111", "32795"}),
            0);
  // The command's success says only that it was delivered; the process still needs a moment to
  // end.
  EXPECT_TRUE(e2e::WaitFor([&] { return InstalledProcesses("alvora").empty(); }, 5000))
      << "the alert ends on Dismiss";
}

}  // namespace
