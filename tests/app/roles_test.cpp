// SPDX-License-Identifier: GPL-3.0-or-later
// The roles as the system starts them: the real build/alvora with a keyword, the real
// alvora-notifyd, the settings in the real hive of an isolated user.
#include "app/roles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/module.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/window/message.h"
#include "platform/window/mutex.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "tests/app/role_world.h"

namespace {

namespace fs = std::filesystem;

TEST(SelectRole, KeywordsInTableOrder) {
  const struct {
    const char16_t* command_line;
    ProcessRole role;
  } cases[] = {
      {u"", ROLE_INTERACTIVE},
      {nullptr, ROLE_INTERACTIVE},
      {u"AppRunToHandleNotification", ROLE_ALERT},
      {u"AppRunAfterTimeChange", ROLE_TIME_CHANGE},
      {u"AppRunAfterTzChange", ROLE_TIME_CHANGE},
      {u"JustRegister", ROLE_REGISTER},
      // The earlier row wins, wherever each stands in the text.
      {u"JustRegister AppRunAfterTzChange", ROLE_TIME_CHANGE},
      {u"AppRunAfterTimeChange AppRunToHandleNotification", ROLE_ALERT},
      {u"AppRunToHandleNotification 2009-06-03", ROLE_ALERT},
      // Case-sensitive, and found inside longer words.
      {u"justregister", ROLE_INTERACTIVE},
      {u"APPRUNTOHANDLENOTIFICATION", ROLE_INTERACTIVE},
      {u"xJustRegistered", ROLE_REGISTER},
      {u"JustRegiste", ROLE_INTERACTIVE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SelectRole(c.command_line), c.role)
        << (c.command_line ? alvora::ToUtf8(c.command_line) : "(null)");
}

class RolesTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    StartService();
  }

  // One active Weekly alarm at 07:00, two days from today, saved to the hive. Answers its
  // AlarmTime. The alarm's date does not move if the test runs over midnight.
  static AlarmTime SaveOneAlarmInTwoDays(DayIndex* day_index = nullptr) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file_time;
    SystemTimeToFileTime(&now, &file_time);
    const uint64_t ticks =
        (static_cast<uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
    const uint64_t day = ticks / 10000000ull / 86400ull + 2;
    SetDefaultSettings();
    Settings.Weekly[day % 7] = AlarmSlot{1, 420};
    if (day_index) *day_index = static_cast<DayIndex>(day % 7);
    SaveSettings();
    return (day * 86400ull + 420ull * 60ull) * 10000000ull;
  }

  static std::string LocalText(AlarmTime time) {
    FILETIME file_time{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    SYSTEMTIME t;
    FileTimeToSystemTime(&file_time, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
  }

  static std::string Program() { return std::string(ALVORA_BUILD_DIR) + "/alvora"; }

  // The Quick values agree with the one pending notification of the service.
  void ExpectPending(AlarmTime expected) {
    const DWORD handle = ReadQuickValue(u"AlarmHandle", 0);
    EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 0), static_cast<DWORD>(expected >> 32));
    EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 0), static_cast<DWORD>(expected));
    EXPECT_NE(handle, 0u);
    std::vector<std::string> pending;
    for (const std::string& line : ServiceList())
      if (line.rfind("event\t", 0) != 0) pending.push_back(line);
    EXPECT_EQ(pending,
              (std::vector<std::string>{std::to_string(handle) + "\t" + LocalText(expected) + "\t" +
                                        Program() + "\tAppRunToHandleNotification"}));
  }

  static bool SettingsKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
};

TEST_F(RolesTest, BackgroundRolesScheduleFromTheHive) {
  const AlarmTime expected = SaveOneAlarmInTwoDays();
  for (const char* keyword :
       {"JustRegister", "AppRunAfterTimeChange", "AppRunAfterTzChange", "--xJustRegisterx"}) {
    const role_test::RunResult run = RunBuilt("alvora", {keyword});
    EXPECT_EQ(run.exit_code, 1) << keyword << ": " << run.err;
    EXPECT_EQ(run.err, "") << keyword;
    // Each run replaces the one notification instead of adding another.
    ExpectPending(expected);
  }
}

// A main window of another instance, in this process: it records the requests it gets and, asked
// to save, writes its in-memory settings.
std::vector<UINT> main_window_requests;

LRESULT CALLBACK StandInMainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MSG_SAVE_SETTINGS:
      SaveSettings();
      main_window_requests.push_back(message);
      return 0;
    case MSG_DAY_CHANGED:
    case MSG_RELOAD_SETTINGS:
      main_window_requests.push_back(message);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Registers the stand-in's class and makes its window; RunBeside pumps its messages while a
// program runs, as the main window's modal loop would.
class StandIn {
 public:
  StandIn() {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = StandInMainWindow;
    window_class.hInstance = instance_;
    window_class.lpszClassName = MainWindowClass;
    EXPECT_NE(RegisterClassW(&window_class), 0);
    window_ = CreateWindowExW(0, MainWindowClass, MainWindowTitle, WS_OVERLAPPED, 0, 0, 100, 100,
                              nullptr, nullptr, instance_, nullptr);
    EXPECT_NE(window_, nullptr);
    SetTimer(window_, 1, 5, nullptr);  // wakes the loop to look at the child
    main_window_requests.clear();
  }
  ~StandIn() {
    KillTimer(window_, 1);
    DestroyWindow(window_);
    UnregisterClassW(MainWindowClass, instance_);
  }
  HWND window() const { return window_; }

  // The program's exit code; -2 when it did not end within the bound (it is then killed).
  int RunBeside(const std::vector<std::string>& argv, const std::string& root) {
    int exit_code = -2;
    role_test::Child child(argv, root + "/child.out", root + "/child.err");
    const DWORD start = GetTickCount();
    MSG message;
    while (!child.Exited(&exit_code) && GetTickCount() - start < 10000 &&
           GetMessageW(&message, nullptr, 0, 0) > 0)
      DispatchMessageW(&message);
    return exit_code;
  }

 private:
  HINSTANCE instance_ = GetModuleHandleW(nullptr);
  HWND window_ = nullptr;
};

// After a time change the open main window first re-evaluates today, then saves its edits, and
// only then is the alarm computed, from what it saved.
TEST_F(RolesTest, TimeChangeAsksTheMainWindowBeforeLoading) {
  DayIndex day = 0;
  const AlarmTime saved = SaveOneAlarmInTwoDays(&day);
  Settings.Weekly[day].Minute = 510;  // edited in the window, not saved yet
  const AlarmTime edited = saved + 90ull * 60ull * 10000000ull;

  StandIn main_window;
  EXPECT_EQ(main_window.RunBeside({Program(), "AppRunAfterTimeChange"}, root_), 1)
      << ReadFile(root_ + "/child.err");
  EXPECT_EQ(main_window_requests, (std::vector<UINT>{MSG_DAY_CHANGED, MSG_SAVE_SETTINGS}));
  ExpectPending(edited);
}

// End to end: the interactive start registers the program for zone changes; when the zone
// changes, the service starts it in the time-change role, which reschedules from the hive.
TEST_F(RolesTest, ZoneChangeStartsTheTimeChangeRole) {
  DayIndex day = 0;
  const AlarmTime first = SaveOneAlarmInTwoDays(&day);
  ASSERT_EQ(RunBuilt("alvora", {}).exit_code, 0);
  ExpectPending(first);
  Settings.Weekly[day].Minute = 510;  // changed in the hive behind the pending alarm
  SaveSettings();
  const AlarmTime moved = first + 90ull * 60ull * 10000000ull;

  const std::string next = zone_ + ".new";
  fs::copy_file("/usr/share/zoneinfo/Etc/GMT-1", next);
  ASSERT_EQ(rename(next.c_str(), zone_.c_str()), 0);
  bool rescheduled = false;
  for (int i = 0; i < 500 && !rescheduled; ++i) {
    rescheduled = ReadQuickValue(u"AlarmTimeLo", 0) == static_cast<DWORD>(moved);
    if (!rescheduled) usleep(10000);
  }
  ASSERT_TRUE(rescheduled) << ReadFile(service_log_);
  ExpectPending(moved);
}

// The background roles run at login and after clock changes, often without a display: they load
// no part of the GUI - no Qt at all, no display's client library, no audio, no D-Bus, not the
// program's windowed module - and so need none of it installed or reachable.
TEST_F(RolesTest, BackgroundRolesLoadNoGuiPart) {
  SaveOneAlarmInTwoDays();
  for (const char* keyword : {"JustRegister", "AppRunAfterTimeChange"}) {
    const std::string trace = root_ + "/loader-" + keyword;
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", trace.c_str(), 1);
    const role_test::RunResult run = RunBuilt("alvora", {keyword});
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(run.exit_code, 1) << keyword;
    std::string loaded;
    for (const auto& file : fs::directory_iterator(root_))
      if (file.path().filename().string().rfind("loader-" + std::string(keyword), 0) == 0)
        loaded += ReadFile(file.path());
    ASSERT_NE(loaded.find("libsqlite3"), std::string::npos) << "no loader trace was written";
    for (const char* part :
         {"libQt6", "/platforms/", "libwayland", "libxcb", "libasound", "libdbus", "alvora-gui.so"})
      EXPECT_EQ(loaded.find(part), std::string::npos) << keyword << " loaded " << part;
  }
}

// A login with nothing to change writes nothing: not to the hive (the same Quick values), not to
// the service's state (the same notification set again). The file times are set far back, so
// that a rewrite of the same bytes shows.
TEST_F(RolesTest, RegisterRoleThatChangesNothingWritesNothing) {
  const AlarmTime expected = SaveOneAlarmInTwoDays();
  ASSERT_EQ(RunBuilt("alvora", {"JustRegister"}).exit_code, 1);
  const std::string hive = alvora::RegistryFilePath();
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  const std::string state = root_ + "/state/alvora/notifyd.state";
  for (const std::string& path : {hive, hive + "-wal", state}) fs::last_write_time(path, long_ago);
  ASSERT_EQ(RunBuilt("alvora", {"JustRegister"}).exit_code, 1);
  for (const std::string& path : {hive, hive + "-wal", state})
    EXPECT_EQ(fs::last_write_time(path), long_ago) << path;
  ExpectPending(expected);
}

TEST_F(RolesTest, RegisterRoleWithNothingActiveClearsTheAlarm) {
  SaveOneAlarmInTwoDays();
  ASSERT_EQ(RunBuilt("alvora", {"JustRegister"}).exit_code, 1);
  SetDefaultSettings();
  SaveSettings();
  ASSERT_EQ(RunBuilt("alvora", {"JustRegister"}).exit_code, 1);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 7), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 7), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 7), 0u);
  EXPECT_EQ(ServiceList(), std::vector<std::string>{});
}

// Without a display, the interactive role takes the path of a dialog that
// could not be created: settings saved, system registration made, alarm scheduled, result 0.
TEST_F(RolesTest, InteractiveRoleWithoutMainWindow) {
  const AlarmTime expected = SaveOneAlarmInTwoDays();
  const role_test::RunResult run = RunBuilt("alvora", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "alvora: no display to show the main window on (only the offscreen platform)\n");
  ExpectPending(expected);
  std::vector<std::string> events;
  for (const std::string& line : ServiceList())
    if (line.rfind("event\t", 0) == 0) events.push_back(line);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{"event\t1\t" + Program(), "event\t12\t" + Program()}));
  EXPECT_EQ(ExecArguments(root_ + "/config/autostart/alvora.desktop"),
            (std::vector<std::string>{Program(), "JustRegister"}));
  // A keyword in other letter case is no keyword.
  EXPECT_EQ(RunBuilt("alvora", {"justregister"}).exit_code, 0);
}

TEST_F(RolesTest, SecondInteractiveInstanceDoesNothing) {
  SetLastError(0xDEADBEEF);
  HANDLE running = CreateMutexW(nullptr, FALSE, SINGLE_INSTANCE_MUTEX);
  ASSERT_NE(running, nullptr);
  ASSERT_EQ(GetLastError(), 0u);
  StandIn main_window;
  ASSERT_NE(GetForegroundWindow(), main_window.window());
  EXPECT_EQ(main_window.RunBeside({Program()}, root_), 1);
  CloseHandle(running);
  // The running instance's window came to the front; it was asked nothing else.
  EXPECT_EQ(GetForegroundWindow(), main_window.window());
  EXPECT_EQ(main_window_requests, std::vector<UINT>{});
  EXPECT_EQ(ReadFile(root_ + "/child.err"), "");
  // Nothing was loaded, saved, registered or scheduled.
  EXPECT_FALSE(SettingsKeyExists());
  EXPECT_EQ(ServiceList(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(root_ + "/config/autostart"));
}

}  // namespace
