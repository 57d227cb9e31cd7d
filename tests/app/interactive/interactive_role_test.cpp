// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive role on a real X server: the built alvora started as the user starts it, its
// window painted on the screen, a second start, and the background roles reaching the open
// window, with the real hive and the real alvora-notifyd.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/app/faked_clock.h"
#include "tests/app/role_world.h"
#include "tests/app/stored_alarm.h"
#include "tests/support/x_screen.h"

namespace {

using role_test::TodayNumber;

const QColor kWeekday(221, 221, 221), kSaturday(153, 204, 255), kSunday(255, 153, 153);

bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The grid's bands as the screen shows them down one column of pixels: colour and extent, and
// the black row lines between them.
struct Band {
  QColor colour;
  int top;
  int bottom;  // the line below it
};

std::vector<Band> BandsAt(const QImage& screen, int x) {
  std::vector<Band> bands;
  int y = 0;
  while (y < screen.height()) {
    const QColor c = screen.pixelColor(x, y);
    if (c != kWeekday && c != kSaturday && c != kSunday) {
      ++y;
      continue;
    }
    int end = y;
    while (end < screen.height() && screen.pixelColor(x, end) == c) ++end;
    bands.push_back({c, y, end});
    y = end;
  }
  return bands;
}

bool HasBlack(const QImage& screen, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (screen.pixelColor(x, y) == QColor(0, 0, 0)) return true;
  return false;
}

class InteractiveRoleTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    screen_ = std::make_unique<x_test::XScreen>(root_ + "/x");
    if (!screen_->Started()) GTEST_SKIP() << "no Xvfb";
    // A session whose bus is not running: with a display and no address the bus library would
    // fork a launcher, and a forked sanitized process can hang for good.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/run/no-bus").c_str(), 1);
    StartService();
    // The program finds the display the session names, as on a desktop.
    unsetenv("QT_QPA_PLATFORM");
    setenv("DISPLAY", screen_->Display().c_str(), 1);
  }
  void TearDown() override {
    window_.reset();
    screen_.reset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    RoleWorld::TearDown();
  }

  std::string Program() const { return std::string(ALVORA_BUILD_DIR) + "/alvora"; }

  // The interactive role, until its window can be found and the grid is on the screen.
  void StartWindow() {
    window_ = std::make_unique<role_test::Child>(std::vector<std::string>{Program()},
                                                 root_ + "/window.out", root_ + "/window.err");
    ASSERT_TRUE(
        WaitUntil([] { return FindWindowW(MainWindowClass, MainWindowTitle) != nullptr; }, 10000))
        << ReadFile(root_ + "/window.err");
    // A generous bound: under the sanitizers on a loaded machine the first paint comes late.
    ASSERT_TRUE(WaitUntil([this] { return BandsAt(screen_->Grab(), kProbeX).size() == 7; }, 30000))
        << "the grid never came on the screen; " << ReadFile(root_ + "/window.err");
  }

  // Asks the window to close as the desktop's close button does, and waits for the role's end.
  int CloseWindow() {
    RunResult sent = RunBuilt("alvora-wnd", {"send", "Dialog", "VUQ:: Alvora", "16"});
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    return window_->Wait(10000);
  }

  // The name of the X window that has the keyboard, as xdotool reads it.
  std::string FocusedWindowName() {
    role_test::Child xdotool({"/usr/bin/xdotool", "getwindowfocus", "getwindowname"},
                             root_ + "/focus.out", root_ + "/focus.err");
    xdotool.Wait(10000);
    std::string name = ReadFile(root_ + "/focus.out");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  using RunResult = role_test::RunResult;
  // Between the day column and the Weekly boxes, at every DPI the screen has here (96).
  static constexpr int kProbeX = 35;
  std::unique_ptr<x_test::XScreen> screen_;
  std::unique_ptr<role_test::Child> window_;
};

// The window on the screen: seven bands of equal height in the colours of their days (the week
// starts on Monday here), one-pixel lines between them, the today marker in today's band only.
// A second start raises the running one and changes nothing.
TEST_F(InteractiveRoleTest, TheGridOnTheScreenAndASecondStart) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  Settings.Weekly[3] = AlarmSlot{1, 420};
  Settings.ThisWeek[3] = AlarmSlot{1, 420};
  SaveSettings();
  StartWindow();
  const QImage shot = screen_->Grab();
  shot.save(QString::fromStdString(root_ + "/grid.png"));
  const std::vector<Band> bands = BandsAt(shot, kProbeX);
  ASSERT_EQ(bands.size(), 7u);
  const int row_height = bands[1].top - bands[0].top;
  const DayIndex today = static_cast<DayIndex>(TodayNumber() % 7);
  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const Band& band = bands[static_cast<size_t>(row)];
    EXPECT_EQ(band.colour, row == 5 ? kSaturday : row == 6 ? kSunday : kWeekday);
    EXPECT_EQ(band.bottom - band.top, row_height - 1);
    EXPECT_EQ(shot.pixelColor(kProbeX, band.bottom), QColor(0, 0, 0));
    EXPECT_EQ(HasBlack(shot, 1, 6, band.top, band.top + row_height * 2 / 3), row == today);
  }

  const std::vector<std::string> pending = ServiceList();
  const std::string hive = ReadFile(root_ + "/config/alvora/registry.db");
  // Shown, the window has not taken the keyboard (there is no window manager to give it).
  EXPECT_NE(FocusedWindowName(), "VUQ:: Alvora");
  const RunResult second = RunBuilt("alvora", {});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "");
  // The running window came to the front and took the keyboard; nothing was saved or scheduled.
  EXPECT_EQ(FocusedWindowName(), "VUQ:: Alvora");
  EXPECT_EQ(ReadFile(root_ + "/config/alvora/registry.db"), hive);
  EXPECT_EQ(ServiceList(), pending);
  int code = 0;
  EXPECT_FALSE(window_->Exited(&code)) << "the first instance ended";
  EXPECT_EQ(CloseWindow(), 1);
}

// While the window is open, the time-change and register roles run beside it; an alert's
// roll-over reaches the window, whose own final save then keeps it (a window that missed the
// reload would write the old 6:15 back).
TEST_F(InteractiveRoleTest, BackgroundRolesReachTheOpenWindow) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  const uint64_t today_number = TodayNumber();
  const DayIndex in_two = static_cast<DayIndex>((today_number + 2) % 7);
  Settings.Weekly[in_two] = AlarmSlot{1, 420};
  Settings.ThisWeek[in_two] = AlarmSlot{1, 375};  // this week earlier: 6:15
  SaveSettings();
  StartWindow();

  RunResult time_change = RunBuilt("alvora", {"AppRunAfterTimeChange"});
  EXPECT_EQ(time_change.exit_code, 1) << time_change.err;
  RunResult registered = RunBuilt("alvora", {"JustRegister"});
  EXPECT_EQ(registered.exit_code, 1) << registered.err;
  const AlarmTime six_fifteen = (((today_number + 2) * 86400ull) + 375ull * 60ull) * 10000000ull;
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 0), static_cast<DWORD>(six_fifteen));

  // The alert at 6:15 of that day, two seconds late as the system starts it.
  const time_t fired_at = static_cast<time_t>((six_fifteen / 10000000ull) - 11644473600ull + 2);
  std::unique_ptr<role_test::Child> alert;
  {
    role_test::FakedClock at_the_alarm(fired_at);
    ASSERT_TRUE(at_the_alarm.Available()) << "libfaketime (Debian faketime)";
    alert = std::make_unique<role_test::Child>(
        std::vector<std::string>{Program(), "AppRunToHandleNotification"}, root_ + "/alert.out",
        root_ + "/alert.err");
  }
  // The roll-over is in the hive and in the window once the alert's next alarm is set.
  EXPECT_TRUE(WaitUntil(
      [six_fifteen] {
        return ReadQuickValue(u"AlarmTimeLo", 0) != static_cast<DWORD>(six_fifteen);
      },
      10000))
      << ReadFile(root_ + "/alert.err");
  alert->Wait(100);
  // The window ends and saves what it holds: the rolled-over day, not the old 6:15.
  EXPECT_EQ(CloseWindow(), 1) << ReadFile(root_ + "/window.err");
  LoadSettings();
  EXPECT_EQ(Settings.ThisWeek[in_two].Minute, 420);
  EXPECT_EQ(Settings.ThisWeek[in_two].Active, 1);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot),
            ((today_number + 2) * 86400ull + 420ull * 60ull) * 10000000ull);
}

}  // namespace
