// SPDX-License-Identifier: GPL-3.0-or-later
// The alert on a real X server (Xvfb), as a user at the desktop meets it: the built alvora,
// started as the service starts it, puts its bubble at the screen's top right while it rings;
// an Escape typed at the keyboard hides the bubble and silences the ring, and Dismiss ends it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_world.h"
#include "tests/support/x_screen.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
// The bubble's frame and header colour.
const QColor kBubbleFrame(0x2b, 0x4f, 0x7e);

// Where the screen shows the bubble (its frame is drawn in its header's colour); empty when the
// screen shows none of that colour.
QRect BubbleOn(const QImage& screen) {
  QRect found;
  for (int y = 0; y < screen.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == (kBubbleFrame.rgb() & 0xFFFFFF)) found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

TEST(AlertOnDisplay, TheBubbleShowsWhileItRingsAndEscapeHidesAndSilencesIt) {
  e2e::World world;
  ASSERT_TRUE(world.ok());
  x_test::XScreen screen(world.root + "/x");
  if (!screen.Started()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  ASSERT_TRUE(world.StartService()) << e2e::ReadText(world.service_log);

  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  firing.times = 3;
  firing.every = 2;
  ASSERT_TRUE(world.PrepareHive(firing));

  // Only the alert sees the display; the tools the test runs stay without one.
  setenv("DISPLAY", screen.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus runs here: with a display and no address the bus library would fork a
  // launcher, and a forked sanitized process can hang for good.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + world.root + "/run/no-bus").c_str(), 1);
  std::unique_ptr<e2e::Process> alert =
      world.Start({"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(alert);

  QRect bubble;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        bubble = BubbleOn(screen.Grab());
        return bubble.width() > 100;
      },
      15000, 50))
      << "no bubble on the screen";
  EXPECT_GT(bubble.left(), 1024 / 2) << "the bubble sits at the screen's right";
  EXPECT_LT(bubble.top(), 768 / 4) << "and at its top";
  ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 10000))
      << "the bubble is shown but nothing rings";

  // The picture of the alert for the documentation, when ALVORA_SCREENSHOT_DIR names a folder.
  if (const char* folder = std::getenv("ALVORA_SCREENSHOT_DIR")) {
    screen.Grab().copy(bubble).save(QString::fromLocal8Bit(folder) + "/alert.png");
  }

  // The bubble has the keyboard as it pops up: Escape reaches it with no click first.
  alvora_test::ChildProcess typist({"/usr/bin/xdotool", "key", "Escape"}, "/dev/null",
                                   world.root + "/xdotool.err");
  ASSERT_EQ(typist.Wait(5000), 0) << e2e::ReadText(world.root + "/xdotool.err");
  EXPECT_TRUE(e2e::WaitFor([&] { return BubbleOn(screen.Grab()).isEmpty(); }, 5000, 50))
      << "the bubble stayed on the screen";
  // Silenced: once what was under way has settled, the rings left (every 2 s) never come. The
  // file plugin starts the file afresh at each ring, so a new ring shows as the file coming back.
  auto played = std::filesystem::file_size(world.out_path);
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        const auto now = std::filesystem::file_size(world.out_path);
        const bool settled = now == played;
        played = now;
        return settled;
      },
      3000, 250));
  std::filesystem::remove(world.out_path);
  EXPECT_FALSE(e2e::WaitFor([&] { return std::filesystem::exists(world.out_path); }, 4500, 100))
      << "the ring went on after Escape";
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  ASSERT_TRUE(world.AlertListed()) << "a hidden bubble keeps the alert in the tray";
  EXPECT_EQ(world.SendToAlert(273, 32795), 0);
  EXPECT_EQ(alert->Wait(5000), 1);
}

}  // namespace
