// SPDX-License-Identifier: GPL-3.0-or-later
// The built alvora-notifyd's `check` in a private per-user world: what it says, part by part, and
// its exit status (0 only when an alarm set now will ring).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/notify/notify.h"
#include "tests/e2e/e2e_world.h"
#include "tests/platform/session/session_world.h"
#include "tests/platform/session/stand_in_screensavers.h"
#include "tests/support/own_namespace.h"

namespace {

namespace fs = std::filesystem;

class HealthCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    // No system bus unless a test starts one: the modem line must not depend on the machine.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + world.root + "/no-bus").c_str(), 1);
  }
  void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

  // The check's exit status and the text of the line of one part.
  int Check(std::string* all = nullptr) {
    const int code = world.Run({"alvora-notifyd", "check"}, &output);
    if (all) *all = output;
    return code;
  }
  std::string Part(const std::string& part) const {
    // At the start of a line: "lock" is also the end of "clock".
    size_t at = output.rfind(part + " ", 0) == 0 ? 0 : output.find("\n" + part + " ");
    if (at == std::string::npos) return {};
    if (at > 0 || output[0] == '\n') ++at;
    return output.substr(at, output.find('\n', at) - at);
  }

  // A notification a year ahead for the given application.
  bool NotifyNextYear(const std::string& application) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    std::u16string path(application.begin(), application.end());
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
    CE_NOTIFICATION_TRIGGER trigger = {};
    trigger.dwSize = sizeof(trigger);
    trigger.dwType = CNT_CLASSICTIME;
    trigger.lpszApplication = path.data();
    trigger.stStartTime = {static_cast<WORD>(now.wYear + 1), 3, 0, 4, 7, 30, 0, 0};
    return CeSetUserNotificationEx(nullptr, &trigger, nullptr) != nullptr;
  }

  e2e::World world;
  std::string output;
};

TEST_F(HealthCheck, WithoutTheServiceAndWithTheFilePluginAnAlarmSetNowRings) {
  EXPECT_EQ(Check(), 0) << output;
  EXPECT_NE(Part("service").find("not running"), std::string::npos) << output;
  EXPECT_NE(Part("service").find(std::string(ALVORA_BUILD_DIR) + "/alvora starts it"),
            std::string::npos)
      << output;
  EXPECT_NE(Part("next").find("no alarm pending"), std::string::npos) << output;
  EXPECT_NE(Part("login").find("nothing starts the service"), std::string::npos) << output;
  EXPECT_NE(Part("sound").find("ALSA \"default\" (FILE) opens"), std::string::npos) << output;
  EXPECT_NE(Part("suspend"), "") << output;
  EXPECT_NE(Part("vibrator"), "") << output;
  EXPECT_NE(Part("modem").find("no system bus"), std::string::npos) << output;
  EXPECT_NE(output.find("An alarm set now will ring."), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(world.root + "/state/alvora/notifyd.state"))
      << "the check changes nothing";
  EXPECT_TRUE(world.ProgramProcesses().empty());
}

// The check is a program of its own: the resident service's file holds none of its code nor
// the libraries it links. `alvora-notifyd check` runs it from the program's libexec folder as
// installed (beside the service in a build tree) and says so when it is missing; run by hand, the
// check speaks of the service it is installed with.
TEST_F(HealthCheck, TheCheckIsAProgramOfItsOwnThatTheServicesCommandRuns) {
  const std::string build = ALVORA_BUILD_DIR;
  const std::string service_file = e2e::ReadText(build + "/alvora-notifyd");
  ASSERT_FALSE(service_file.empty());
  for (const char* part : {"SimulateUserActivity", "GetManagedObjects", "quick_check", "libasound",
                           "libdbus", "libsqlite3"}) {
    EXPECT_EQ(service_file.find(part), std::string::npos) << part << " is in the service";
  }

  const std::string prefix = world.root + "/usr";
  const std::string check = prefix + "/libexec/alvora/alvora-notifyd-check";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/libexec/alvora");
  fs::copy_file(build + "/alvora-notifyd", prefix + "/bin/alvora-notifyd");
  fs::copy_file(build + "/tests/notify_record_app", prefix + "/bin/alvora");
  fs::copy_file(build + "/alvora-notifyd-check", check);
  const auto run = [&](const std::vector<std::string>& argv, std::string* err) {
    fs::remove(world.root + "/check.err");
    e2e::Process child(argv, world.root + "/check.out", world.root + "/check.err");
    const int code = child.Wait(20000);
    output = e2e::ReadText(world.root + "/check.out");
    *err = e2e::ReadText(world.root + "/check.err");
    return code;
  };
  const std::string starts = "not running; " + prefix + "/bin/alvora starts it";
  std::string err;
  for (const std::string& program : {prefix + "/bin/alvora-notifyd", check}) {
    SCOPED_TRACE(program);
    const std::vector<std::string> argv = program == check
                                              ? std::vector<std::string>{program}
                                              : std::vector<std::string>{program, "check"};
    EXPECT_EQ(run(argv, &err), 0) << output << err;
    EXPECT_NE(Part("service").find(starts), std::string::npos) << output;
    EXPECT_NE(output.find("An alarm set now will ring."), std::string::npos) << output;
  }
  EXPECT_EQ(run({check, "list"}, &err), 2) << "the check takes no command of its own";

  fs::remove(check);
  EXPECT_EQ(run({prefix + "/bin/alvora-notifyd", "check"}, &err), 1);
  EXPECT_EQ(output, "");
  EXPECT_EQ(err, "alvora-notifyd: the check " + prefix +
                     "/bin/../libexec/alvora/alvora-notifyd-check cannot be run: No such file or "
                     "directory\n");
}

// A default device that leads nowhere, or none at all: the alert would be silent.
TEST_F(HealthCheck, AMissingDefaultDeviceIsReportedAndFails) {
  for (const char* asoundrc :
       {"pcm.!default { type hw; card 37 }\n", "pcm.!default \"nowhere\"\n"}) {
    SCOPED_TRACE(asoundrc);
    std::ofstream(world.root + "/home/.asoundrc") << asoundrc;
    EXPECT_EQ(Check(), 1) << output;
    EXPECT_NE(Part("sound").find("ALSA \"default\" cannot be opened"), std::string::npos) << output;
    EXPECT_NE(output.find("An alarm set now will not ring:\n  - ALSA \"default\""),
              std::string::npos)
        << output;
  }
}

// The default device's mixer, from a test control device: the Master control (else PCM) muted
// by its switch or at 0% fails the check; no such control means muting cannot be told.
TEST_F(HealthCheck, AMutedDefaultMixerFailsAndAnAudibleOnePasses) {
  const std::string asoundrc = e2e::ReadText(world.root + "/home/.asoundrc");
  struct Case {
    const char* control;
    const char* switch_state;
    const char* volume;
    int code;
    const char* says;
  } const cases[] = {
      {"Master", "on", "75", 0, "opens; mixer control \"Master\" at 75%, not muted"},
      {"Master", "off", "75", 1, "opens, but its mixer control \"Master\" at 75%, muted"},
      {"Master", "on", "0", 1, "opens, but its mixer control \"Master\" at 0%, muted"},
      {"Master", "none", "60", 0, "mixer control \"Master\" at 60%, not muted"},
      {"Master", "off", "none", 1, "opens, but its mixer control \"Master\", muted"},
      {"PCM", "off", "40", 1, "mixer control \"PCM\" at 40%, muted"},
      {"Headphone", "off", "0", 0, "whether it is muted cannot be told (no mixer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " switch " + c.switch_state + " volume " + c.volume);
    std::ofstream(world.root + "/home/.asoundrc")
        << asoundrc << "ctl_type.alvora_test { lib \"" << ALVORA_BUILD_DIR
        << "/tests/libasound_module_ctl_alvora_test.so\" }\n"
        << "ctl.!default { type alvora_test; control \"" << c.control << "\"; switch \""
        << c.switch_state << "\"; volume \"" << c.volume << "\" }\n";
    EXPECT_EQ(Check(), c.code) << output;
    EXPECT_NE(Part("sound").find(c.says), std::string::npos) << output;
    EXPECT_EQ(output.find("the alarm will not be heard") != std::string::npos, c.code != 0)
        << output;
  }
}

TEST_F(HealthCheck, TheRunningServiceTellsTheNextAlarmAndTheLoginStart) {
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  const std::string program = std::string(ALVORA_BUILD_DIR) + "/alvora";
  ASSERT_TRUE(NotifyNextYear(program));
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  const std::string due = std::to_string(now.wYear + 1) + "-03-04 07:30:00";

  // The entry the interactive program writes into the autostart folder, and its registration
  // for clock changes; then the systemd unit enabled as systemctl does it.
  fs::create_directories(world.root + "/config/autostart");
  std::ofstream(world.root + "/config/autostart/alvora.desktop")
      << "[Desktop Entry]\nType=Application\nName=alvora\nExec=\"" << program
      << "\" \"JustRegister\"\nTerminal=false\n";
  std::u16string windows_path(program.begin(), program.end());
  for (char16_t& c : windows_path)
    if (c == u'/') c = u'\\';
  ASSERT_TRUE(CeRunAppAtEvent(windows_path.data(), NOTIFICATION_EVENT_TIME_CHANGE));
  EXPECT_EQ(Check(), 0) << output;
  EXPECT_EQ(Part("service"), "service   running") << output;
  EXPECT_EQ(Part("next"), "next      " + due + ", starting " + program) << output;
  EXPECT_NE(
      Part("login").find("autostart entry " + world.root + "/config/autostart/alvora.desktop"),
      std::string::npos)
      << output;
  EXPECT_EQ(Part("clock"), "") << "the program asked for clock changes: " << output;

  const std::string wants = world.root + "/config/systemd/user/default.target.wants";
  fs::create_directories(wants);
  std::ofstream(world.root + "/config/systemd/user/alvora-notifyd.service")
      << "[Service]\nExecStart=" << ALVORA_BUILD_DIR << "/alvora-notifyd\n";
  fs::create_symlink("../alvora-notifyd.service", wants + "/alvora-notifyd.service");
  EXPECT_EQ(Check(), 0) << output;
  EXPECT_NE(Part("login").find("systemd user unit alvora-notifyd.service (enabled"),
            std::string::npos)
      << output;

  // A pending alarm is kept by the service alone: stopped, it rings for nobody.
  world.StopService();
  EXPECT_EQ(Check(), 1) << output;
  EXPECT_NE(Part("service").find("not running"), std::string::npos) << output;
  EXPECT_EQ(Part("next"), "next      " + due + ", starting " + program)
      << "read from the state file";
  EXPECT_NE(output.find("an alarm is pending, but the service does not run"), std::string::npos)
      << output;
}

// The pending alarm would start a program that has gone since.
TEST_F(HealthCheck, APendingAlarmForAVanishedProgramFails) {
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  const std::string program = world.root + "/gone-alvora";
  fs::copy_file(std::string(ALVORA_BUILD_DIR) + "/tests/notify_record_app", program);
  ASSERT_TRUE(NotifyNextYear(program));
  fs::remove(program);
  EXPECT_EQ(Check(), 1) << output;
  EXPECT_NE(Part("next").find(program + " is missing or cannot be run"), std::string::npos)
      << output;
}

// Another program's notification comes first; the alarm program's own is the one looked at, and
// with the program gone neither it nor any alarm set now can ring.
TEST_F(HealthCheck, TheProgramsOwnNextAlarmCountsNotTheFirstPendingOne) {
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);
  const std::string bin = world.root + "/bin";
  fs::create_directories(bin);
  const std::string record = std::string(ALVORA_BUILD_DIR) + "/tests/notify_record_app";
  for (const char* part : {"/alvora-notifyd", "/alvora-notifyd-check"})
    fs::copy_file(std::string(ALVORA_BUILD_DIR) + part, bin + part);
  fs::copy_file(record, bin + "/alvora");
  fs::copy_file(record, bin + "/other");
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  ASSERT_TRUE(NotifyNextYear(bin + "/other"));
  now.wYear += 2;  // the program's own alarm comes later
  std::u16string own = alvora::FromUtf8(bin + "/alvora");
  for (char16_t& c : own)
    if (c == u'/') c = u'\\';
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof(trigger);
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = own.data();
  trigger.stStartTime = {now.wYear, 3, 0, 4, 7, 30, 0, 0};
  ASSERT_NE(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);
  const auto check = [&] {
    e2e::Process run({bin + "/alvora-notifyd", "check"}, world.root + "/check.out",
                     world.root + "/check.err");
    const int code = run.Wait(20000);
    output = e2e::ReadText(world.root + "/check.out");
    return code;
  };
  EXPECT_EQ(check(), 0) << output;
  EXPECT_EQ(Part("next"), "next      " + std::to_string(now.wYear) + "-03-04 07:30:00, starting " +
                              bin + "/alvora")
      << output;
  fs::remove(bin + "/alvora");
  EXPECT_EQ(check(), 1) << output;
  EXPECT_NE(Part("next").find(bin + "/alvora is missing or cannot be run"), std::string::npos)
      << output;
  EXPECT_NE(Part("program").find("no alarm can be set"), std::string::npos) << output;
  EXPECT_EQ(output.find("An alarm set now will ring."), std::string::npos) << output;
}

// The service keeps what it cannot write, but an alarm set on a full disk is lost at a restart.
TEST_F(HealthCheck, AFullDiskUnderTheServicesStateFails) {
  const std::string state = world.root + "/state";
  std::string why;
  ASSERT_TRUE(test_support::EnterOwnMountNamespace(&why)) << why;
  ASSERT_EQ(mount("tmpfs", state.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0)
      << std::strerror(errno);
  {
    std::ofstream filler(state + "/filler");
    const std::string block(4096, 'x');
    while (filler << block && filler.flush()) {
    }
  }
  Check();
  umount2(state.c_str(), MNT_DETACH);
  EXPECT_NE(Part("state").find("the disk holding the alarm service's state"), std::string::npos)
      << output;
  EXPECT_NE(output.find("An alarm set now will not ring"), std::string::npos) << output;
}

TEST_F(HealthCheck, AModemListedByModemManagerIsFound) {
  const std::string address = "unix:path=" + world.root + "/bus";
  e2e::Process bus(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
      world.root + "/bus.out", world.root + "/bus.err");
  ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(world.root + "/bus"); }, 10000));
  const std::string log = world.root + "/modem.log";
  e2e::Process modem(
      {std::string(ALVORA_BUILD_DIR) + "/tests/fake-modem-manager", address, log, "8", "3"},
      world.root + "/modem.out", world.root + "/modem.err");
  ASSERT_TRUE(e2e::WaitFor([&] { return e2e::ReadText(log).rfind("ready", 0) == 0; }, 10000));
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_EQ(Check(), 0) << output;
  EXPECT_EQ(Part("modem"), "modem     /org/freedesktop/ModemManager1/Modem/0") << output;
}

// The screen line says what the alert's wake-up would get from each screensaver, asking it the
// same way, and the lock line whether one tells the lock the copy waits for; the check leaves a
// locked session locked.
TEST_F(HealthCheck, TheScreenLineSaysWhichScreenSaverTakesTheWakeUp) {
  for (const session_test::StandInScreenSaver& saver : session_test::StandInScreenSavers()) {
    SCOPED_TRACE(saver.name);
    session_test::SessionWorld session;  // buses of its own for each: no name is still taken
    ASSERT_TRUE(session.StartBuses());
    std::vector<std::string> words = saver.words;
    words.push_back("notifications");
    session_test::Child* services = session.StartServices(words);
    ASSERT_NE(services, nullptr);
    Check();
    EXPECT_EQ(Part("screen"), std::string("screen    ") + saver.screen) << output;
    EXPECT_EQ(Part("lock"),
              *saver.tells_lock
                  ? "lock      a notification service runs and " + std::string(saver.tells_lock) +
                        " tells the lock: a lock screen that shows notifications shows the alert "
                        "with Dismiss and Snooze"
                  : "lock      a notification service runs, but no screensaver tells whether the "
                    "session is locked (GetActive): the alert posts no copy for a lock screen, "
                    "its bubble alone shows it")
        << output;
    std::vector<std::string> said;
    for (std::string line; !(line = services->ReadLine(0)).empty();) said.push_back(line);
    EXPECT_EQ(said, saver.asked) << "the check's calls, as the alert makes them, and no other";
  }
  session_test::SessionWorld session;
  ASSERT_TRUE(session.StartBuses());
  Check();
  EXPECT_EQ(Part("screen"),
            "screen    no screensaver answers on the session bus: a blanked screen stays dark "
            "while the alert rings")
      << output;
  EXPECT_EQ(Part("lock"),
            "lock      no notification service: a locked screen does not show the alert")
      << output;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// With notifications off on the lock screen (GNOME's switch, which Phosh honours) a locked phone
// rings and cannot be stopped without unlocking: the check says so beside the lock line, reading
// the switch as gsettings does for this user, and still passes (the alarm rings).
TEST_F(HealthCheck, TheLockScreenLineTellsNotificationsOffThere) {
  const fs::path keyfile = fs::path(world.root) / "config/glib-2.0/settings/keyfile";
  fs::create_directories(keyfile.parent_path());
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  for (const char* shown : {"true", "false", ""}) {
    SCOPED_TRACE(std::string("show-in-lock-screen: ") + (*shown ? shown : "not set"));
    {
      std::ofstream file(keyfile, std::ios::trunc);
      if (*shown)
        file << "[org/gnome/desktop/notifications]\nshow-in-lock-screen=" << shown << "\n";
    }
    session_test::SessionWorld session;
    ASSERT_TRUE(session.StartBuses());
    session_test::Child* services = session.StartServices({"gnome-screensaver", "notifications"});
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(Check(), 0) << output;
    EXPECT_NE(Part("lock").find("tells the lock"), std::string::npos) << output;
    if (std::string(shown) == "false") {
      EXPECT_EQ(Part("lockscrn"),
                "lockscrn  notifications are off on the lock screen "
                "(org.gnome.desktop.notifications show-in-lock-screen): a locked phone rings "
                "the alarm but cannot stop or snooze it without unlocking; turn on Settings, "
                "Notifications, \"Lock Screen Notifications\"")
          << output;
    } else {
      EXPECT_EQ(Part("lockscrn"), "") << output;
    }
  }
  unsetenv("GSETTINGS_BACKEND");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A phone whose motor is feedbackd's: where no force-feedback device is the user's, the check
// names feedbackd once it runs on the session bus.
TEST_F(HealthCheck, FeedbackdVibratesWhereNoInputDeviceDoes) {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + world.root + "/no-bus").c_str(), 1);
  Check();
  if (Part("vibrator").find("none found") == std::string::npos) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    GTEST_SKIP() << "this machine has a vibrator of its own: " << Part("vibrator");
  }
  const std::string address = "unix:path=" + world.root + "/bus";
  e2e::Process bus(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
      world.root + "/bus.out", world.root + "/bus.err");
  ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(world.root + "/bus"); }, 10000));
  const std::string log = world.root + "/feedbackd.log";
  e2e::Process feedbackd({std::string(ALVORA_BUILD_DIR) + "/tests/fake-feedbackd", address, log},
                         world.root + "/feedbackd.out", world.root + "/feedbackd.err");
  ASSERT_TRUE(e2e::WaitFor([&] { return e2e::ReadText(log).rfind("ready", 0) == 0; }, 10000));
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  Check();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_NE(Part("vibrator").find("feedbackd (org.sigxcpu.Feedback on the session bus)"),
            std::string::npos)
      << output;
}

}  // namespace
