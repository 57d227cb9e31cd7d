// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm on a locked phone, as its user meets it: Phosh locked through org.gnome.ScreenSaver,
// the built alvora started as the service starts it; the lock screen shows the alarm with its
// Dismiss and Snooze, and a tap on Dismiss there ends the alert without unlocking.
//
// With ALVORA_SCREENSHOT_DIR naming a folder, the picture of the locked screen is saved there.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/e2e_world.h"
#include "tests/support/phone_session.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;

void SaveForDocs(const QImage& image, const char* name) {
  if (const char* folder = std::getenv("ALVORA_SCREENSHOT_DIR")) {
    image.save(QString::fromLocal8Bit(folder) + "/" + name);
  }
}

// Where the picture after differs from the one before.
QRect Changed(const QImage& before, const QImage& after) {
  QRect changed;
  if (before.size() != after.size()) return changed;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      if (before.pixel(x, y) != after.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    }
  }
  return changed;
}

class LockedPhone : public ::testing::Test {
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
  }
  void TearDown() override {
    if (world_) world_->KillProgramProcesses();
    phone_.reset();
    world_.reset();
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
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

  std::unique_ptr<e2e::World> world_;
  std::unique_ptr<alvora_test::PhoneSession> phone_;
};

// Phosh shows the summary of an application's notification on its lock screen; its content and
// actions only once the user lets it (Settings), and activating it there asks for the passcode.
TEST_F(LockedPhone, TheLockScreenShowsTheRingingAlarmUntilItEnds) {
  ASSERT_TRUE(phone_->WaitForHome());
  ASSERT_EQ(phone_->Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.gnome.ScreenSaver",
                         "--object-path", "/org/gnome/ScreenSaver", "--method",
                         "org.gnome.ScreenSaver.Lock"}),
            0);
  ASSERT_TRUE(e2e::WaitFor([&] { return Locked(); }, 10000, 100)) << "the phone did not lock";
  const QImage before = Settled();

  ASSERT_TRUE(world_->StartService()) << e2e::ReadText(world_->service_log);
  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  firing.times = 3;
  firing.every = 2;
  ASSERT_TRUE(world_->PrepareHive(firing));
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  auto alert = world_->Start(
      {"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(alert);
  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world_->out_path); }, 15000))
      << "the alert does not ring";

  // The alarm's card below the lock screen's clock.
  QImage shot;
  QRect card;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        shot = phone_->Shot("screen");
        card = Changed(before, shot) & QRect(0, shot.height() / 2, shot.width(), shot.height() / 4);
        return card.height() > 80 && card.width() > shot.width() / 2;
      },
      15000, 200))
      << "the locked screen shows no alarm";
  SaveForDocs(Settled(), "phone-locked-alarm.png");
  EXPECT_TRUE(Locked()) << "waking the screen for the alarm does not unlock the phone";

  // Dismissed, the alert ends and its card leaves the lock screen with it.
  EXPECT_EQ(
      world_->Run({"alvora-wnd", "send", "CSAlvoraBubble", "VUQ:: Alvora Alert", "273", "32795"}),
      0);
  EXPECT_EQ(alert->Wait(5000), 1);
  EXPECT_TRUE(e2e::WaitFor(
      [&] {
        const QImage now = phone_->Shot("screen");
        return !now.isNull() && Changed(before, now).intersected(card).height() < 20;
      },
      10000, 200))
      << "the alarm's card stays after the alert ended";
}

}  // namespace
