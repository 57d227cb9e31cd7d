// SPDX-License-Identifier: GPL-3.0-or-later
// Alvora on a phone turned on its side, as its user meets it: Phosh on phoc at scale 2, turned with
// wlr-randr while the program runs (720 x 360 logical, 1440 x 720 device pixels), taps from
// xdotool, pictures from grim. Every window follows the turn at once: the main window keeps its
// soft keys, the Sound dialog its list, Link and More, a dialog with the keyboard up shows the
// field with the focus and its OK, and the alert's keys keep a finger's height.
//
// With ALVORA_SCREENSHOT_DIR naming a folder, the pictures of the documentation are saved there.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/e2e_world.h"
#include "tests/support/phone_session.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
// Below Phosh's top bar and above its home bar, in either orientation (device pixels).
constexpr int kAppTop = 64;
constexpr int kHomeBar = 80;
// A finger's height: 7 mm is about 44 logical pixels, 88 device pixels at scale 2.
constexpr int kFinger = 88;

constexpr QRgb kNavigation = 0x2b4f7e;
constexpr QRgb kKeyBar = 0xe4e8ee;
constexpr QRgb kWeekday = 0xdddddd;
constexpr QRgb kSunday = 0xff9999;

int AppBottom(const QImage& image) {
  return image.height() - kHomeBar;
}

bool Is(const QImage& image, int x, int y, QRgb colour) {
  return (image.pixel(x, y) & 0xffffff) == colour;
}

double RowShare(const QImage& image, int y, QRgb colour) {
  int count = 0;
  for (int x = 0; x < image.width(); ++x) count += Is(image, x, y, colour) ? 1 : 0;
  return static_cast<double>(count) / image.width();
}

QRect Band(const QImage& image, QRgb colour, int top, int bottom) {
  QRect band;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
    if (RowShare(image, y, colour) > 0.5) band |= QRect(0, y, image.width(), 1);
  }
  return band;
}

bool Landscape(const QImage& image) {
  return image.width() > image.height();
}

// The navigation bar right under the shell's top bar, with its OK at the right end (white).
std::string NavigationFaults(const QImage& screen) {
  QRect navigation = Band(screen, kNavigation, kAppTop, kAppTop + 120);
  if (navigation.isEmpty() || navigation.top() > kAppTop + 2) return "no navigation bar; ";
  int white = 0;
  for (int x = screen.width() - 120; x < screen.width(); ++x) {
    for (int y = navigation.top(); y <= navigation.bottom(); ++y) {
      white += qGray(screen.pixel(x, y)) > 220 ? 1 : 0;
    }
  }
  return white > 100 ? "" : "no OK in the navigation bar; ";
}

// The soft-key bar along the bottom of the app's room, with at least one key drawn on it.
std::string KeyBarFaults(const QImage& screen) {
  const int bottom = AppBottom(screen);
  QRect keys = Band(screen, kKeyBar, bottom - 120, bottom);
  if (keys.isEmpty() || keys.bottom() < bottom - 4) return "no soft-key bar at the bottom; ";
  int other = 0;
  for (int x = 0; x < screen.width(); ++x)
    other += Is(screen, x, keys.center().y(), kKeyBar) ? 0 : 1;
  return other > 100 ? "" : "no key on the soft-key bar; ";
}

std::string MainWindowFaults(const QImage& screen) {
  if (screen.isNull()) return "no picture";
  if (!Landscape(screen)) return "not turned";
  std::string faults = NavigationFaults(screen) + KeyBarFaults(screen);
  if (Band(screen, kWeekday, kAppTop, AppBottom(screen)).height() < 200)
    faults += "no weekday bands; ";
  if (Band(screen, kSunday, kAppTop, AppBottom(screen)).height() < 30) faults += "no Sunday band; ";
  return faults;
}

// The list's white box spans the screen's width above the Link box; More is on the key bar.
std::string SoundDialogFaults(const QImage& screen) {
  if (screen.isNull()) return "no picture";
  if (!Landscape(screen)) return "not turned";
  std::string faults = NavigationFaults(screen) + KeyBarFaults(screen);
  int list_rows = 0, list_bottom = 0;
  for (int y = kAppTop; y < AppBottom(screen); ++y) {
    int white = 0;
    for (int x = 0; x < screen.width(); ++x) white += Is(screen, x, y, 0xffffff) ? 1 : 0;
    if (white > screen.width() * 8 / 10) {
      ++list_rows;
      list_bottom = y;
    }
  }
  if (list_rows < 150) faults += "the list is not laid out for the turned screen; ";
  // The Link box's white square between the list and the soft-key bar.
  const int keys_top = Band(screen, kKeyBar, AppBottom(screen) - 120, AppBottom(screen)).top();
  int box = 0;
  for (int y = list_bottom + 4; y < keys_top; ++y) {
    for (int x = 0; x < 120; ++x) box += Is(screen, x, y, 0xffffff) ? 1 : 0;
  }
  if (box < 200) faults += "no Link box above the soft keys; ";
  return faults;
}

// The selection of the focused field (the toolkit's highlight, blue) in the room between the
// navigation bar and the soft-key bar.
int HighlightBetween(const QImage& screen, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      QColor c = QColor::fromRgb(screen.pixel(x, y));
      count += c.blue() > 170 && c.red() < 90 && c.green() > 100 && c.green() < 180 ? 1 : 0;
    }
  }
  return count;
}

QRect Changed(const QImage& before, const QImage& after, const QRect& within) {
  QRect changed;
  if (before.size() != after.size()) return within;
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

class PhoneLandscape : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = alvora_test::PhoneSession::Missing();
    if (!missing.empty()) GTEST_SKIP() << "no phone shell here: missing " << missing;
    world_ = std::make_unique<e2e::World>();
    ASSERT_TRUE(world_->ok());
    phone_ = std::make_unique<alvora_test::PhoneSession>(world_->root + "/phone");
    ASSERT_TRUE(phone_->Started()) << phone_->Failure();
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
    EXPECT_TRUE(phone_->WaitForHome());
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    auto process = world_->Start(argv);
    unsetenv("QT_QPA_PLATFORM");
    return process;
  }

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
    if (!faults.empty()) SaveForDocs(*shot, "failed-landscape.png");
    return faults;
  }

  // Opens an item of the Menu key's Alarm submenu (its share of the submenu's height).
  void OpenFromAlarmMenu(int share_percent) {
    const QImage before = Settled();
    const int bottom = AppBottom(before);
    QRect keys = Band(before, kKeyBar, bottom - 120, bottom);
    ASSERT_FALSE(keys.isEmpty());
    ASSERT_TRUE(phone_->Tap(QPoint(before.width() - 110, keys.center().y())));
    QRect menu;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          menu = Changed(before, phone_->Shot("menu"),
                         QRect(0, kAppTop, before.width(), keys.top() - kAppTop));
          return menu.height() > 40;
        },
        5000, 100))
        << "no menu above the Menu key";
    const QImage with_menu = phone_->Shot("menu");
    ASSERT_TRUE(phone_->Tap(QPoint(menu.center().x(), menu.top() + menu.height() / 4)));
    QRect submenu;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
          submenu = Changed(with_menu, phone_->Shot("submenu"),
                            QRect(0, kAppTop, menu.left(), bottom - kAppTop));
          return submenu.height() > 60;
        },
        5000, 100))
        << "the Alarm submenu did not open";
    ASSERT_TRUE(phone_->Tap(
        QPoint(submenu.center().x(), submenu.top() + submenu.height() * share_percent / 100)));
  }

  std::unique_ptr<e2e::World> world_;
  std::unique_ptr<alvora_test::PhoneSession> phone_;
};

TEST_F(PhoneLandscape, TheWindowsFollowATurnAtOnceAndTheFocusedFieldStaysAboveTheKeyboard) {
  auto main = StartOnPhone({"alvora"});
  ASSERT_TRUE(main);
  QImage shot;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        shot = phone_->Shot("upright");
        return !shot.isNull() &&
               !Band(shot, kKeyBar, AppBottom(shot) - 120, AppBottom(shot)).isEmpty();
      },
      30000, 100))
      << "the main window did not come up";

  // The Sound dialog, opened upright (Sound is the first of the submenu's three), then turned.
  OpenFromAlarmMenu(15);
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        QImage now = phone_->Shot("sound");
        return !now.isNull() && Band(now, kWeekday, kAppTop, AppBottom(now)).isEmpty();
      },
      10000, 100))
      << "the Sound dialog did not open";
  Settled();
  ASSERT_TRUE(phone_->Turn(90));
  EXPECT_EQ(WaitForPicture(SoundDialogFaults, &shot, 10000), "");
  SaveForDocs(shot, "phone-landscape-sound.png");

  // Its OK: the main window, turned too, with its soft keys.
  ASSERT_TRUE(phone_->Tap(QPoint(shot.width() - 50, kAppTop + 20)));
  EXPECT_EQ(WaitForPicture(MainWindowFaults, &shot, 10000), "");
  SaveForDocs(shot, "phone-landscape-main.png");

  // Options (the second of three): its first field has the focus and the keyboard comes up; the
  // field and the OK are seen above it, and so is each field the focus moves to.
  OpenFromAlarmMenu(45);
  if (phone_->HasKeyboard()) {
    EXPECT_TRUE(e2e::WaitFor([&] { return phone_->KeyboardShown(); }, 5000, 100))
        << "the keyboard did not come up for the Options field";
    auto focused_above_keyboard = [](const QImage& screen) -> std::string {
      if (screen.isNull()) return "no picture";
      std::string faults = NavigationFaults(screen);
      QRect bar = Band(screen, kKeyBar, kAppTop, AppBottom(screen));
      if (bar.isEmpty() || bar.bottom() > AppBottom(screen) - 200) {
        return faults + "the soft keys are not above the keyboard; ";
      }
      if (HighlightBetween(screen, kAppTop + 40, bar.top()) < 200) {
        faults += "the focused field is not seen; ";
      }
      return faults;
    };
    EXPECT_EQ(WaitForPicture(focused_above_keyboard, &shot, 10000), "");
    for (int field = 2; field <= 3; ++field) {
      SCOPED_TRACE("field " + std::to_string(field));
      const QImage before = Settled();
      ASSERT_TRUE(phone_->Key("Tab"));
      EXPECT_EQ(WaitForPicture(
                    [&](const QImage& s) {
                      std::string faults = focused_above_keyboard(s);
                      return faults.empty() && s == before ? "the focus did not move" : faults;
                    },
                    &shot, 10000),
                "");
    }
    SaveForDocs(Settled(), "phone-landscape-options-keyboard.png");
  }
  ASSERT_TRUE(phone_->Tap(QPoint(shot.width() - 50, kAppTop + 20)));
  EXPECT_EQ(WaitForPicture(MainWindowFaults, &shot, 10000), "");
  EXPECT_EQ(world_->Run({"alvora-wnd", "send", "Dialog", "VUQ:: Alvora", "16"}), 0);
  EXPECT_EQ(main->Wait(10000), 1);
}

// The alert turned while it rings: two keys of a finger's height along the bottom, and once
// snoozed, its one Show key of the same height.
TEST_F(PhoneLandscape, TheAlertKeepsFingerSizedKeysWhenTurned) {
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

  auto keys_at_bottom = [](const QImage& screen, bool two) -> std::string {
    if (screen.isNull()) return "no picture";
    if (!Landscape(screen)) return "not turned";
    std::string faults;
    QRect header = Band(screen, kNavigation, kAppTop, kAppTop + 120);
    if (header.isEmpty() || header.top() > kAppTop + 2) faults += "no header at the top; ";
    const int bottom = AppBottom(screen);
    QRect keys = Band(screen, kKeyBar, bottom - 250, bottom);
    if (keys.isEmpty() || keys.bottom() < bottom - 4) return faults + "no keys at the bottom; ";
    // The keys' faces: the rows of the bar where its colour is only between and around keys.
    int face_rows = 0;
    for (int y = keys.top(); y <= keys.bottom(); ++y) {
      face_rows += RowShare(screen, y, kKeyBar) < 0.2 ? 1 : 0;
    }
    if (face_rows < kFinger) faults += "the keys are " + std::to_string(face_rows) + " px high; ";
    if (Is(screen, screen.width() / 2, keys.center().y(), kKeyBar) != two) {
      faults += two ? "not two keys; " : "not one key; ";
    }
    return faults;
  };
  ASSERT_TRUE(phone_->Turn(90));
  QImage shot;
  ASSERT_EQ(WaitForPicture([&](const QImage& s) { return keys_at_bottom(s, true); }, &shot), "");
  SaveForDocs(shot, "phone-landscape-alert.png");

  const int bottom = AppBottom(shot);
  QRect keys = Band(shot, kKeyBar, bottom - 250, bottom);
  ASSERT_TRUE(phone_->Tap(QPoint(shot.width() * 3 / 4, keys.center().y())));
  EXPECT_EQ(WaitForPicture([&](const QImage& s) { return keys_at_bottom(s, false); }, &shot), "");
  SaveForDocs(shot, "phone-landscape-alert-snoozed.png");

  EXPECT_EQ(
      world_->Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "273", "32795"}),
      0);
  EXPECT_EQ(alert->Wait(5000), 1);
}

}  // namespace
