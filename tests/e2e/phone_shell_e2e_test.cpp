// SPDX-License-Identifier: GPL-3.0-or-later
// Alvora in a real phone shell, as a user of a Linux phone meets it: Phosh on phoc at 360 x 720
// logical pixels (scale 2), the built alvora on Qt's Wayland platform, taps from xdotool on the
// X server under phoc, keys from wtype, pictures from grim. All positions are device pixels.
//
// With ALVORA_SCREENSHOT_DIR naming a folder, the pictures of the documentation are saved there.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/phone_session.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
constexpr int kWidth = 720;
constexpr int kHeight = 1440;
// Below Phosh's top bar and above its home bar, where an app's window lies.
constexpr int kAppTop = 64;
constexpr int kAppBottom = 1360;

// The program's own colours: the navigation bar (and the alert's header), the soft-key bar, the
// grid's weekday, Saturday and Sunday bands.
constexpr QRgb kNavigation = 0x2b4f7e;
constexpr QRgb kKeyBar = 0xe4e8ee;
constexpr QRgb kWeekday = 0xdddddd;
constexpr QRgb kSaturday = 0x99ccff;
constexpr QRgb kSunday = 0xff9999;

bool Is(const QImage& image, int x, int y, QRgb colour) {
  return (image.pixel(x, y) & 0xffffff) == colour;
}

// The share of a row's pixels between left and right that have the colour.
double RowShare(const QImage& image, int y, QRgb colour, int left = 0, int right = kWidth) {
  int count = 0;
  for (int x = left; x < right; ++x) count += Is(image, x, y, colour) ? 1 : 0;
  return static_cast<double>(count) / (right - left);
}

// The rows from top to bottom whose share of the colour is above half.
QRect Band(const QImage& image, QRgb colour, int top = kAppTop, int bottom = kAppBottom) {
  QRect band;
  for (int y = top; y < bottom; ++y) {
    if (RowShare(image, y, colour) > 0.5) band |= QRect(0, y, kWidth, 1);
  }
  return band;
}

// The main window drawn whole: the navigation bar right under the shell's top bar (no toolkit
// title bar between), the seven bands of the grid and the soft-key bar right above the home bar.
std::string MainWindowFaults(const QImage& screen) {
  if (screen.isNull()) return "no picture";
  std::string faults;
  QRect navigation = Band(screen, kNavigation, kAppTop, kAppTop + 120);
  if (navigation.isEmpty()) {
    faults += "no navigation bar; ";
  } else if (navigation.top() > kAppTop + 2) {
    faults += "something above the navigation bar (a title bar?); ";
  }
  if (Band(screen, kWeekday).height() < 400) faults += "no weekday bands; ";
  if (Band(screen, kSaturday).height() < 60) faults += "no Saturday band; ";
  if (Band(screen, kSunday).height() < 60) faults += "no Sunday band; ";
  QRect keys = Band(screen, kKeyBar, kAppBottom - 120, kAppBottom);
  if (keys.isEmpty() || keys.bottom() < kAppBottom - 4) faults += "no soft-key bar at the bottom; ";
  return faults;
}

// Where the picture after differs from the one before, within the rectangle.
QRect Changed(const QImage& before, const QImage& after, const QRect& within) {
  QRect changed;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    }
  }
  return changed;
}

void SaveForDocs(const QImage& image, const char* name) {
  if (const char* folder = std::getenv("ALVORA_SCREENSHOT_DIR")) {
    image.save(QString::fromLocal8Bit(folder) + "/" + name);
  }
}

class PhoneShell : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = alvora_test::PhoneSession::Missing();
    if (!missing.empty()) GTEST_SKIP() << "no phone shell here: missing " << missing;
    world_ = std::make_unique<e2e::World>();
    ASSERT_TRUE(world_->ok());
    phone_ = std::make_unique<alvora_test::PhoneSession>(world_->root + "/phone");
    ASSERT_TRUE(phone_->Started()) << phone_->Failure();
    // What the program is started with: the phone's display and bus, Qt's Wayland platform.
    setenv("WAYLAND_DISPLAY", phone_->WaylandDisplay().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", phone_->BusAddress().c_str(), 1);
    ASSERT_EQ(world_->Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v",
                           "AlreadyWelcome", "/t", "REG_DWORD", "/d", "1", "/f"}),
              0);
  }
  void TearDown() override {
    unsetenv("QT_QPA_PLATFORM");
    if (world_) world_->KillProgramProcesses();
    phone_.reset();
    world_.reset();
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  std::unique_ptr<e2e::Process> StartOnPhone(const std::vector<std::string>& argv) {
    // As a user does, from the home screen once it has settled (it slides in when the last app
    // went); the alert comes while it shows.
    EXPECT_TRUE(phone_->WaitForHome());
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    auto process = world_->Start(argv);
    unsetenv("QT_QPA_PLATFORM");
    return process;
  }

  // The screen once it has stopped changing (animations, the welcome hint's flashing boxes).
  QImage Settled() {
    QImage last;
    int same = 0;
    e2e::WaitFor(
        [&] {
          QImage now = phone_->Shot("settle");
          same = !now.isNull() && now == last ? same + 1 : 0;
          last = now;
          return same >= 2;
        },
        5000, 200);
    return last;
  }

  // Waits for a picture that the check finds no fault in; the last faults otherwise.
  std::string WaitForPicture(const std::function<std::string(const QImage&)>& check, QImage* shot,
                             int bound_ms = 30000) {
    std::string faults = "never looked";
    e2e::WaitFor(
        [&] {
          *shot = phone_->Shot("screen");
          faults = check(*shot);
          return faults.empty();
        },
        bound_ms, 100);
    if (!faults.empty()) SaveForDocs(*shot, "failed.png");
    return faults;
  }

  std::unique_ptr<e2e::World> world_;
  std::unique_ptr<alvora_test::PhoneSession> phone_;
};

TEST_F(PhoneShell, EveryStartDrawsTheWholeMainWindowWithoutATitleBar) {
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    auto main = StartOnPhone({"alvora"});
    ASSERT_TRUE(main);
    QImage shot;
    EXPECT_EQ(WaitForPicture(MainWindowFaults, &shot), "");
    if (start == 1) SaveForDocs(shot, "phone-main.png");
    EXPECT_EQ(world_->Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"}), 0);
    EXPECT_EQ(main->Wait(10000), 1);
  }
}

TEST_F(PhoneShell,
       TheMenuOpensAboveItsKeyAndADialogCoversTheMainWindowWithTheKeyboardForItsFields) {
  auto main = StartOnPhone({"alvora"});
  ASSERT_TRUE(main);
  QImage shown;
  ASSERT_EQ(WaitForPicture(MainWindowFaults, &shown), "");
  const QImage before = Settled();

  // The Menu key is the right soft key; its drop-down opens above it, flush with its right side.
  QRect keys = Band(before, kKeyBar, kAppBottom - 120, kAppBottom);
  const QPoint menu_key(kWidth - 110, keys.center().y());
  ASSERT_TRUE(phone_->Tap(menu_key));
  QRect menu;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        menu =
            Changed(before, phone_->Shot("menu"), QRect(0, kAppTop, kWidth, keys.top() - kAppTop));
        return menu.height() > 40;
      },
      5000, 100))
      << "no menu above the Menu key";
  EXPECT_GE(menu.bottom(), keys.top() - 8) << "the menu ends at the key";
  EXPECT_GE(menu.right(), kWidth - 24) << "flush with the key's right side";
  const QImage with_menu = phone_->Shot("menu");
  SaveForDocs(with_menu, "phone-menu.png");

  // Alarm, the first of its two items, opens its submenu; Options is the second of its three.
  ASSERT_TRUE(phone_->Tap(QPoint(menu.center().x(), menu.top() + menu.height() / 4)));
  QRect submenu;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        submenu = Changed(with_menu, phone_->Shot("submenu"),
                          QRect(0, kAppTop, menu.left(), kAppBottom - kAppTop));
        return submenu.height() > 60;
      },
      5000, 100))
      << "the Alarm submenu did not open";
  ASSERT_TRUE(
      phone_->Tap(QPoint(submenu.center().x(), submenu.top() + submenu.height() * 45 / 100)));

  // The Options dialog covers the main window: its own caption in the navigation bar, nothing of
  // the grid around it.
  QImage dialog;
  auto covers = [](const QImage& screen) -> std::string {
    if (screen.isNull()) return "no picture";
    std::string faults;
    QRect navigation = Band(screen, kNavigation, kAppTop, kAppTop + 120);
    if (navigation.isEmpty() || navigation.top() > kAppTop + 2) faults += "no navigation bar; ";
    if (!Band(screen, kWeekday).isEmpty() || !Band(screen, kSunday).isEmpty()) {
      faults += "the grid shows; ";
    }
    // At the bottom, or above the keyboard.
    if (Band(screen, kKeyBar).isEmpty()) faults += "no soft-key bar; ";
    return faults;
  };
  EXPECT_EQ(WaitForPicture(covers, &dialog), "");
  SaveForDocs(dialog, "phone-options.png");

  // Its first field has the focus, so the on-screen keyboard is up, and the dialog with its
  // soft-key bar lies above it.
  if (phone_->HasKeyboard()) {
    EXPECT_TRUE(e2e::WaitFor([&] { return phone_->KeyboardShown(); }, 5000, 100))
        << "the keyboard did not come up for the Options field";
    QImage typing;
    auto above_keyboard = [](const QImage& screen) -> std::string {
      if (screen.isNull()) return "no picture";
      QRect bar = Band(screen, kKeyBar, kAppTop, kAppBottom);
      if (bar.isEmpty() || bar.bottom() > kAppBottom - 300) return "the soft keys are not above it";
      return "";
    };
    EXPECT_EQ(WaitForPicture(above_keyboard, &typing), "");
    SaveForDocs(typing, "phone-options-keyboard.png");
  }

  // Its Done button (the navigation bar's right end) closes it and the grid is back.
  ASSERT_TRUE(phone_->Tap(QPoint(kWidth - 50, kAppTop + 20)));
  QImage back;
  EXPECT_EQ(WaitForPicture(MainWindowFaults, &back), "");
  if (phone_->HasKeyboard()) {
    EXPECT_FALSE(phone_->KeyboardShown()) << "the keyboard stayed up";
  }
  EXPECT_EQ(world_->Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"}), 0);
  EXPECT_EQ(main->Wait(10000), 1);
}

// The alert on the phone: its own window fills the screen, the time large, Dismiss and Snooze
// along the bottom. A snooze and an Escape keep that window up (no overview), saying so.
TEST_F(PhoneShell, TheAlertIsOneWindowThatSurvivesSnoozeAndEscape) {
  ASSERT_TRUE(world_->StartService()) << e2e::ReadText(world_->service_log);
  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  firing.times = 3;
  firing.every = 2;
  ASSERT_TRUE(world_->PrepareHive(firing));
  auto alert = StartOnPhone(
      {"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
  ASSERT_TRUE(alert);

  // Ringing: the header at the top, the body white, two keys at the bottom with the bar's colour
  // between them, and nothing in the status line's colour in the body.
  auto keys_at_bottom = [](const QImage& screen, bool two) -> std::string {
    if (screen.isNull()) return "no picture";
    std::string faults;
    QRect header = Band(screen, kNavigation, kAppTop, kAppTop + 120);
    if (header.isEmpty() || header.top() > kAppTop + 2) faults += "no header at the top; ";
    if (Band(screen, 0xffffff).height() < 600) faults += "no body; ";
    QRect keys = Band(screen, kKeyBar, kAppBottom - 200, kAppBottom);
    if (keys.isEmpty() || keys.bottom() < kAppBottom - 4) {
      faults += "no keys at the bottom; ";
    } else if (keys.height() < 100) {
      faults += "the keys are small; ";
    } else if (Is(screen, kWidth / 2, keys.center().y(), kKeyBar) != two) {
      faults += two ? "not two keys; " : "not one key; ";
    }
    return faults;
  };
  auto status_shown = [](const QImage& screen) {
    int count = 0;
    for (int y = kAppTop + 200; y < kAppBottom - 200; ++y) {
      for (int x = 0; x < kWidth; ++x) count += Is(screen, x, y, kNavigation) ? 1 : 0;
    }
    return count > 50;
  };
  QImage shot;
  ASSERT_EQ(WaitForPicture([&](const QImage& s) { return keys_at_bottom(s, true); }, &shot), "");
  EXPECT_FALSE(status_shown(shot));
  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world_->out_path); }, 10000))
      << "the alert shows but does not ring";
  SaveForDocs(shot, "phone-alert.png");

  // Snooze (the right key): the same window says until when, with one key to show it again.
  QRect keys = Band(shot, kKeyBar, kAppBottom - 200, kAppBottom);
  ASSERT_TRUE(phone_->Tap(QPoint(kWidth * 3 / 4, keys.center().y())));
  EXPECT_EQ(WaitForPicture(
                [&](const QImage& s) {
                  std::string faults = keys_at_bottom(s, false);
                  return faults.empty() && !status_shown(s) ? "no status line" : faults;
                },
                &shot),
            "");
  SaveForDocs(shot, "phone-alert-snoozed.png");

  // Show brings the alert back; Escape hides it again, and the window stays.
  ASSERT_TRUE(phone_->Tap(QPoint(kWidth / 2, keys.center().y())));
  EXPECT_EQ(WaitForPicture([&](const QImage& s) { return keys_at_bottom(s, true); }, &shot), "");
  ASSERT_TRUE(phone_->Key("Escape"));
  EXPECT_EQ(WaitForPicture([&](const QImage& s) { return keys_at_bottom(s, false); }, &shot), "");

  EXPECT_EQ(
      world_->Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "273", "32795"}),
      0);
  EXPECT_EQ(alert->Wait(5000), 1);
}

// The rows of the grid from top to bottom, as runs of a row colour down the Weekly column's cells
// (an inactive cell shows its row's colour only).
std::vector<QRect> GridRows(const QImage& screen) {
  constexpr int kCellX = 300;
  std::vector<QRect> rows;
  int top = -1;
  for (int y = kAppTop; y <= kAppBottom; ++y) {
    const bool coloured =
        y < kAppBottom && (Is(screen, kCellX, y, kWeekday) || Is(screen, kCellX, y, kSaturday) ||
                           Is(screen, kCellX, y, kSunday));
    if (coloured && top < 0) top = y;
    if (!coloured && top >= 0) {
      if (y - top > 40) rows.emplace_back(kCellX, top, 1, y - top);
      top = -1;
    }
  }
  return rows;
}

// An interruption is no choice of the user's: the time editor open on a slot that is off, another
// application's window taking the activation (as an alarm's or the shell's panel does) and giving
// it back. Nothing typed: the slot stays off. A time typed: it waits, and is the slot's, on, once
// the window is active again (a save request then finds it, before any closing commits it).
TEST_F(PhoneShell, AnInterruptionSwitchesNothingOnAndATypedTimeWaitsForTheWindow) {
  auto main = StartOnPhone({"alvora"});
  ASSERT_TRUE(main);
  QImage shown;
  ASSERT_EQ(WaitForPicture(MainWindowFaults, &shown), "");
  const std::string other_title = "Other application";
  const std::string other = std::string(ALVORA_BUILD_DIR) + "/tests/plain_window";
  const auto active_slots = [&] {
    EXPECT_EQ(world_->Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "32772"}), 0);
    int active = 0;
    for (const auto& [name, value] : world_->HiveDwords()) {
      if ((name.rfind("Weekly\\Active", 0) == 0 || name.rfind("ThisWeek\\Active", 0) == 0) &&
          value != 0) {
        ++active;
      }
    }
    return active;
  };
  ASSERT_EQ(active_slots(), 0);
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "a time typed" : "nothing typed");
    const QImage before = Settled();
    const std::vector<QRect> rows = GridRows(before);
    ASSERT_EQ(rows.size(), 7u);
    ASSERT_TRUE(phone_->Tap(rows[typed ? 4 : 3].center()));
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          return Changed(before, phone_->Shot("editor"), QRect(0, kAppTop, kWidth, 1200)).height() >
                 100;
        },
        10000, 100))
        << "the editor did not open";
    if (typed) {
      ASSERT_EQ(phone_->Run({"/usr/bin/wtype", "615"}), 0);
    }
    {
      e2e::Process window({other, other_title}, world_->root + "/other.out",
                          world_->root + "/other.err");
      ASSERT_TRUE(
          e2e::WaitFor([&] { return Band(phone_->Shot("other"), kWeekday).isEmpty(); }, 30000, 100))
          << "the other window did not come in front";
      EXPECT_EQ(active_slots(), 0) << "the interruption stored the editor's time";
    }
    QImage back;
    ASSERT_EQ(WaitForPicture(MainWindowFaults, &back), "");
    EXPECT_TRUE(e2e::WaitFor([&] { return active_slots() == (typed ? 2 : 0); }, 10000, 200))
        << (typed ? "the typed time was not committed on the window's return"
                  : "the untouched editor switched its slot on");
  }
  EXPECT_EQ(world_->Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"}), 0);
  EXPECT_EQ(main->Wait(10000), 1);
  int minutes = 0;
  for (const auto& [name, value] : world_->HiveDwords()) {
    if (name.rfind("Weekly\\Minute", 0) == 0 && value == 375) ++minutes;
  }
  EXPECT_EQ(minutes, 1) << "6:15 is the Weekly time of the typed row alone";
}

}  // namespace
