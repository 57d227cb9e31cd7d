// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm on a locked phone, as its user meets it: alvora installed for the user (its desktop
// entry and icons), Phosh locked through org.gnome.ScreenSaver with notifications allowed on the
// lock screen, and an alarm the real service starts. The lock screen shows the alarm with its
// Dismiss and Snooze, and a tap on Dismiss there ends the alert without unlocking.
//
// With ALVORA_SCREENSHOT_DIR naming a folder, the picture of the locked screen is saved there.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/base/time.h"
#include "tests/e2e/e2e_world.h"
#include "tests/support/phone_session.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kUnitsPerSecond = 10000000ull;
// Phosh's notification card on the lock screen, and the lines between its keys.
constexpr QRgb kCard = 0x282828;
constexpr QRgb kKeyLine = 0x3d3d3d;
// A card's row that holds a single key is drawn lighter.
constexpr QRgb kOneKeyRow = 0x363636;

void SaveForDocs(const QImage& image, const char* name) {
  if (const char* folder = std::getenv("ALVORA_SCREENSHOT_DIR")) {
    image.save(QString::fromLocal8Bit(folder) + "/" + name);
  }
}

bool Is(const QImage& image, int x, int y, QRgb colour) {
  return (image.pixel(x, y) & 0xffffff) == colour;
}

double RowShare(const QImage& image, int y, QRgb colour, int left, int right) {
  int count = 0;
  for (int x = left; x < right; ++x) count += Is(image, x, y, colour) ? 1 : 0;
  return static_cast<double>(count) / (right - left);
}

// A notification card below the lock screen's clock: the rows mostly of the card's colour.
QRect CardOn(const QImage& screen) {
  QRect card;
  if (screen.isNull()) return card;
  for (int y = screen.height() / 3; y < screen.height() * 7 / 8; ++y) {
    if (RowShare(screen, y, kCard, 0, screen.width()) +
            RowShare(screen, y, kOneKeyRow, 0, screen.width()) >
        0.5)
      card |= QRect(0, y, screen.width(), 1);
  }
  if (card.isEmpty()) return card;
  const int middle = card.center().y();
  int left = 0, right = screen.width() - 1;
  while (left < right && !Is(screen, left, middle, kCard)) ++left;
  while (right > left && !Is(screen, right, middle, kCard)) --right;
  return QRect(QPoint(left, card.top()), QPoint(right, card.bottom()));
}

// The card's row of keys: below a line across the card, two keys split by an upright line.
// Where the card has them, the centre of the left key.
bool LeftKeyOf(const QImage& screen, const QRect& card, QPoint* left_key) {
  int across = -1;
  for (int y = card.bottom(); y > card.top() && across < 0; --y) {
    if (RowShare(screen, y, kKeyLine, card.left() + 8, card.right() - 8) > 0.9) across = y;
  }
  if (across < 0 || card.bottom() - across < 40) return false;
  const int probe = (across + card.bottom()) / 2;
  for (int x = card.left() + card.width() / 3; x < card.right() - card.width() / 3; ++x) {
    bool upright = true;
    for (int y = across + 4; y < card.bottom() - 4 && upright; ++y)
      upright = Is(screen, x, y, kKeyLine);
    if (upright) {
      *left_key = QPoint((card.left() + x) / 2, probe);
      return true;
    }
  }
  return false;
}

// The card's keys: the centres of its two keys, or of its one key across the card (right_key
// then stays as it was); how many there are, 0 where the card has no row of keys.
int KeysOf(const QImage& screen, const QRect& card, QPoint* left_key, QPoint* right_key) {
  int across = -1;
  for (int y = card.bottom(); y > card.top() && across < 0; --y) {
    if (RowShare(screen, y, kKeyLine, card.left() + 8, card.right() - 8) > 0.9) across = y;
  }
  if (across < 0 || card.bottom() - across < 40) return 0;
  const int probe = (across + card.bottom()) / 2;
  for (int x = card.left() + 8; x < card.right() - 8; ++x) {
    bool upright = true;
    for (int y = across + 4; y < card.bottom() - 4 && upright; ++y)
      upright = Is(screen, x, y, kKeyLine);
    if (upright) {
      *left_key = QPoint((card.left() + x) / 2, probe);
      *right_key = QPoint((x + card.right()) / 2, probe);
      return 2;
    }
  }
  *left_key = QPoint(card.center().x(), probe);
  return 1;
}

class LockedPhone : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = alvora_test::PhoneSession::Missing();
    if (!missing.empty()) GTEST_SKIP() << "no phone shell here: missing " << missing;
    world_ = std::make_unique<e2e::World>();
    ASSERT_TRUE(world_->ok());
    const std::string phone = world_->root + "/phone";
    ASSERT_NO_FATAL_FAILURE(InstallForTheUser(phone));
    phone_ = std::make_unique<alvora_test::PhoneSession>(phone, phone + "/bin");
    ASSERT_TRUE(phone_->Started()) << phone_->Failure();
    // What the service and the alert it starts are given: the phone's display and bus.
    setenv("WAYLAND_DISPLAY", phone_->WaylandDisplay().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", phone_->BusAddress().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  }
  void TearDown() override {
    if (world_) world_->KillProgramProcesses();
    phone_.reset();
    world_.reset();
    for (const char* name : {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
      unsetenv(name);
  }

  // As a package installs it, under the phone user's ~/.local: the program on the PATH, the
  // built desktop entry, the icons.
  static void InstallForTheUser(const std::string& phone) {
    const std::string built = ALVORA_BUILD_DIR;
    fs::create_directories(phone + "/bin");
    fs::create_directories(phone + "/data/applications");
    fs::create_symlink(built + "/alvora", phone + "/bin/alvora");
    fs::copy_file(built + "/res/desktop/app.alvora.alvora.desktop",
                  phone + "/data/applications/app.alvora.alvora.desktop");
    for (const char* size : {"16x16", "32x32", "64x64"}) {
      const std::string apps = phone + "/data/icons/hicolor/" + size + "/apps";
      fs::create_directories(apps);
      fs::copy_file(built + "/res/desktop/icons/" + size + "/app.alvora.alvora.png",
                    apps + "/app.alvora.alvora.png");
    }
    ASSERT_TRUE(fs::exists(phone + "/data/applications/app.alvora.alvora.desktop"));
  }

  // Notifications on the lock screen, the phone locked, the service running and an alarm that
  // rings there.
  void LockAndRing(uint64_t* due) {
    ASSERT_TRUE(phone_->WaitForHome());
    ASSERT_EQ(phone_->Run({"/usr/bin/gsettings", "set", "org.gnome.desktop.notifications",
                           "show-in-lock-screen", "true"}),
              0);
    ASSERT_EQ(phone_->Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.gnome.ScreenSaver",
                           "--object-path", "/org/gnome/ScreenSaver", "--method",
                           "org.gnome.ScreenSaver.Lock"}),
              0);
    ASSERT_TRUE(e2e::WaitFor([&] { return Locked(); }, 10000, 100)) << "the phone did not lock";
    ASSERT_TRUE(CardOn(Settled()).isEmpty()) << "a card on the lock screen before the alarm";
    ASSERT_TRUE(world_->StartService()) << e2e::ReadText(world_->service_log);
    *due = SetAlarmSoon();
    ASSERT_NE(*due, 0u) << e2e::ReadText(world_->service_log);
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(world_->out_path); }, 30000))
        << "the alarm does not ring: " << e2e::ReadText(world_->service_log);
  }

  // Waits for a card on the lock screen with keys keys; their centres.
  bool CardWithKeys(int keys, QPoint* left_key, QPoint* right_key, QImage* shot) {
    QRect card;
    return e2e::WaitFor(
        [&] {
          *shot = Settled();
          card = CardOn(*shot);
          return !card.isEmpty() && KeysOf(*shot, card, left_key, right_key) == keys;
        },
        20000, 200);
  }

  bool Locked() {
    std::string out;
    phone_->Run(
        {"/usr/bin/gdbus", "call", "--session", "--dest", "org.gnome.ScreenSaver", "--object-path",
         "/org/gnome/ScreenSaver", "--method", "org.gnome.ScreenSaver.GetActive"},
        &out);
    return out.find("true") != std::string::npos;
  }

  // The screen once it has stopped changing.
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
        8000, 200);
    return last;
  }

  // An alarm a few seconds ahead (never on a whole minute, so that the roll-over shows), the
  // service's notification for it, and what the alert finds when it fires.
  uint64_t SetAlarmSoon() {
    uint64_t due = e2e::AlarmTimeNow() + 4 * kUnitsPerSecond;
    if (due / kUnitsPerSecond % 60 == 0) due += kUnitsPerSecond;
    e2e::Firing firing;
    firing.fired = due;
    firing.this_week_minute = static_cast<int>(due / kUnitsPerSecond / 60 % 1440);
    firing.weekly_minute = firing.this_week_minute;
    firing.times = 30;  // rings on until someone stops it
    firing.every = 2;
    if (!world_->PrepareHive(firing)) return 0;
    FILETIME file = {static_cast<DWORD>(due), static_cast<DWORD>(due >> 32)};
    SYSTEMTIME t = {};
    FileTimeToSystemTime(&file, &t);
    return world_->NotifyAt(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) ? due : 0;
  }

  std::unique_ptr<e2e::World> world_;
  std::unique_ptr<alvora_test::PhoneSession> phone_;
};

// Phosh offers an app's notification with its content and actions on the lock screen when the
// app's desktop entry lists the actions (X-Phosh-Lockscreen-Actions); they act there without the
// passcode, and a resident notification stays until its app withdraws it.
TEST_F(LockedPhone, DismissOnTheLockScreenEndsTheRingingAlarm) {
  ASSERT_TRUE(phone_->WaitForHome());
  // The user's choice in Settings: notifications on the lock screen.
  ASSERT_EQ(phone_->Run({"/usr/bin/gsettings", "set", "org.gnome.desktop.notifications",
                         "show-in-lock-screen", "true"}),
            0);
  ASSERT_EQ(phone_->Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.gnome.ScreenSaver",
                         "--object-path", "/org/gnome/ScreenSaver", "--method",
                         "org.gnome.ScreenSaver.Lock"}),
            0);
  ASSERT_TRUE(e2e::WaitFor([&] { return Locked(); }, 10000, 100)) << "the phone did not lock";
  ASSERT_TRUE(CardOn(Settled()).isEmpty()) << "a card on the lock screen before the alarm";

  ASSERT_TRUE(world_->StartService()) << e2e::ReadText(world_->service_log);
  const uint64_t due = SetAlarmSoon();
  ASSERT_NE(due, 0u) << e2e::ReadText(world_->service_log);
  ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(world_->out_path); }, 30000))
      << "the alarm does not ring: " << e2e::ReadText(world_->service_log);

  // The alarm's card below the lock screen's clock, with its keys.
  QImage shot;
  QRect card;
  QPoint dismiss;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        shot = Settled();
        card = CardOn(shot);
        return !card.isEmpty() && LeftKeyOf(shot, card, &dismiss);
      },
      20000, 200))
      << "the locked screen shows no alarm with its keys (card " << card.width() << "x"
      << card.height() << ")";
  SaveForDocs(shot, "phone-locked-alarm.png");
  EXPECT_TRUE(Locked()) << "waking the screen for the alarm does not unlock the phone";
  ASSERT_EQ(world_->ProgramProcesses().size(), 1u) << "the alert rings";

  ASSERT_TRUE(phone_->Tap(dismiss));
  EXPECT_TRUE(e2e::WaitFor([&] { return world_->ProgramProcesses().empty(); }, 10000))
      << "Dismiss on the lock screen did not end the alert";
  const uintmax_t played = fs::file_size(world_->out_path);
  EXPECT_TRUE(e2e::WaitFor([&] { return CardOn(phone_->Shot("screen")).isEmpty(); }, 10000, 200))
      << "the alarm's card stays after the alert ended";
  EXPECT_EQ(fs::file_size(world_->out_path), played) << "the ring goes on";
  EXPECT_TRUE(Locked()) << "Dismiss there does not unlock the phone";

  // The ring's bookkeeping: the same alarm next week is pending.
  const uint64_t next_week = due - due % (60 * kUnitsPerSecond) + 7 * 86400 * kUnitsPerSecond;
  std::map<std::string, uint32_t> hive = world_->HiveDwords();
  EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), next_week);
  const std::string listing = world_->ServiceList();
  EXPECT_NE(listing.find(e2e::TimeText(next_week)), std::string::npos) << listing;
}

// Snoozed on the lock screen, the alarm leaves a trace there: a plain card that tells the snooze
// with Dismiss, which ends the alert without unlocking; the card goes with it.
TEST_F(LockedPhone, ASnoozeOnTheLockScreenStaysThereWithDismiss) {
  uint64_t due = 0;
  ASSERT_NO_FATAL_FAILURE(LockAndRing(&due));
  QImage shot;
  QPoint dismiss, snooze;
  ASSERT_TRUE(CardWithKeys(2, &dismiss, &snooze, &shot))
      << "the locked screen shows no alarm with Dismiss and Snooze";
  ASSERT_TRUE(phone_->Tap(snooze));
  // The sound stops: the played file no longer grows.
  uintmax_t played = 0;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        const uintmax_t now = fs::file_size(world_->out_path);
        const bool same = now == played;
        played = now;
        return same;
      },
      15000, 2500))
      << "Snooze on the lock screen did not silence the alarm";
  ASSERT_EQ(world_->ProgramProcesses().size(), 1u) << "the snoozed alert waits";

  QPoint only, unused;
  const bool told = CardWithKeys(1, &only, &unused, &shot);
  SaveForDocs(shot, "phone-locked-snoozed.png");
  ASSERT_TRUE(told) << "nothing on the lock screen tells of the pending snooze";
  EXPECT_TRUE(Locked());
  ASSERT_TRUE(phone_->Tap(only));
  EXPECT_TRUE(e2e::WaitFor([&] { return world_->ProgramProcesses().empty(); }, 10000))
      << "Dismiss on the snooze's card did not end the alert";
  EXPECT_TRUE(e2e::WaitFor([&] { return CardOn(phone_->Shot("screen")).isEmpty(); }, 10000, 200))
      << "the snooze's card stays after the alert ended";
  EXPECT_EQ(fs::file_size(world_->out_path), played) << "a ring after Dismiss";
  EXPECT_TRUE(Locked()) << "Dismiss there does not unlock the phone";
  const uint64_t next_week = due - due % (60 * kUnitsPerSecond) + 7 * 86400 * kUnitsPerSecond;
  std::map<std::string, uint32_t> hive = world_->HiveDwords();
  EXPECT_EQ(e2e::Halves(hive, "Quick\\AlarmTimeHi", "Quick\\AlarmTimeLo"), next_week);
}

}  // namespace
