// SPDX-License-Identifier: GPL-3.0-or-later
// The main window ended by its session: a logout sends SIGTERM, a closed terminal SIGHUP. Either
// closes the window as its close button does, so what the user typed is stored and the pending
// alarm is the one the store gives: the built alvora on Xvfb with openbox, typed to with the real
// keyboard (xdotool), ended by the signal, then the store and the service read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/desk.h"

namespace {

const char* const kMainTitle = "VUQ:: Alvora";
constexpr int kSunday = 6;  // Sunday is the first row of an English week

bool IsBlack(QRgb pixel) {
  return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
}

// The y of the black line under the heading and of the one under the first row, found where the
// row lines run across the This Week column.
std::vector<int> RowLines(const QImage& window) {
  std::vector<int> lines;
  const int w = window.width();
  for (int y = 0; y < window.height() && lines.size() < 2; ++y) {
    int black = 0;
    for (int x = w * 3 / 5; x < w * 19 / 20; ++x) black += IsBlack(window.pixel(x, y));
    if (black > (w * 19 / 20 - w * 3 / 5) * 9 / 10 && (lines.empty() || y > lines.back() + 3)) {
      lines.push_back(y);
    }
  }
  return lines;
}

// The time of the one pending notification, as the service lists it; empty when there is not
// exactly one.
std::string PendingTime(e2e::World& world) {
  const std::vector<std::string> pending = e2e::PendingLines(world.ServiceList());
  if (pending.size() != 1) return {};
  const size_t tab = pending[0].find('\t');
  return tab == std::string::npos ? std::string() : pending[0].substr(tab + 1, 19);
}

std::string ClockText(uint32_t minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:00", minute / 60, minute % 60);
  return text;
}

struct Ending {
  const char* name;
  int signal_number;
  bool committed;  // Enter pressed (the alarm already rescheduled) or the editor still open
  // Then opened over the window, step by step: keys, the title of what they open and how many
  // windows then have that title.
  struct Step {
    const char* keys;
    const char* title;
    int count;
  };
  std::vector<Step> over;
};

// Menu > Alarm > Sound..., then its More > Default, which asks in a box of the main caption.
const Ending::Step kSoundSteps[] = {{"F10 Right Return", "Alarm Sound", 1},
                                    {"F10 Return", kMainTitle, 2}};

class FaceCloseTest : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ok());
    desk_ = std::make_unique<x_test::Desk>(world_.root + "/desk");
    if (!desk_->Started()) GTEST_SKIP() << desk_->Missing();
    ASSERT_TRUE(world_.StartService()) << e2e::ReadText(world_.service_log);
  }
  void TearDown() override {
    window_.reset();
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL", "LANGUAGE"}) {
      unsetenv(name);
    }
  }

  // Every slot off at 6:00: the welcome is over, and nothing is pending yet.
  bool PrepareHive() {
    std::ostringstream reg;
    reg << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n\"Active\"=dword:00000001\n"
        << "\"AlreadyWelcome\"=dword:00000001\n\n";
    for (const char* column : {"Weekly", "ThisWeek"}) {
      reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\" << column << "]\n";
      for (int d = 0; d < 7; ++d) {
        reg << "\"Active" << d << "\"=dword:0000000" << 0 << "\n"
            << "\"Minute" << d << "\"=dword:00000"
            << "168"
            << "\n";
      }
      reg << "\n";
    }
    std::ofstream(world_.root + "/hive.reg") << reg.str();
    return world_.Run({"alvora-reg", "import", world_.root + "/hive.reg"}) == 0;
  }

  // The selection colour inside the first row's Weekly time cell, where the editor opens.
  int SelectedPixelsInFirstCell() const {
    const QImage window = desk_->Grab().copy(frame_);
    int selected = 0;
    for (int y = lines_[0] + 2; y < lines_[1] - 1; ++y) {
      for (int x = 40; x < window.width() / 2; ++x) {
        const QColor c(window.pixel(x, y));
        selected += c.saturation() > 120 && c.value() > 100 && c.blue() > c.red();
      }
    }
    return selected;
  }

  e2e::World world_;
  std::unique_ptr<x_test::Desk> desk_;
  std::unique_ptr<e2e::Process> window_;
  QRect frame_;
  std::vector<int> lines_;
};

TEST_P(FaceCloseTest, TheStoreAndThePendingAlarmAgreeAfterTheSessionEndsIt) {
  const Ending ending = GetParam();
  ASSERT_TRUE(PrepareHive());
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LC_ALL", "en_US.UTF-8", 1);
  setenv("LANGUAGE", "en", 1);
  desk_->Enter();
  window_ = world_.Start({"alvora"});
  frame_ = desk_->WaitForWindow(kMainTitle, 15000);
  ASSERT_FALSE(frame_.isEmpty()) << "no window";
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        lines_ = RowLines(desk_->Grab().copy(frame_));
        return lines_.size() == 2;
      },
      10000, 50))
      << "no grid on the screen";

  // The focus starts on Sunday's Weekly box; its cell is next, and Space opens its editor.
  ASSERT_TRUE(desk_->Key("Tab space"));
  ASSERT_TRUE(desk_->Type("614"));
  if (ending.committed) {
    // Enter stores the time in memory and reschedules at once; the save waits for the end.
    ASSERT_TRUE(desk_->Key("Return"));
    ASSERT_TRUE(e2e::WaitFor([&] { return !PendingTime(world_).empty(); }, 5000))
        << "the typed time was not scheduled: " << PendingTime(world_);
  } else {
    // Selected after the digits, so once the selection shows, the window has all of them.
    ASSERT_TRUE(desk_->Key("shift+Home"));
    ASSERT_TRUE(e2e::WaitFor([&] { return SelectedPixelsInFirstCell() > 20; }, 5000))
        << "the typed text was never selected";
  }

  for (const Ending::Step& step : ending.over) {
    ASSERT_TRUE(desk_->Key(step.keys));
    ASSERT_TRUE(e2e::WaitFor([&] { return desk_->WindowCount(step.title) == step.count; }, 5000))
        << step.title;
  }

  ASSERT_EQ(kill(window_->pid(), ending.signal_number), 0);
  const int code = window_->Wait(10000);
  EXPECT_EQ(code, 1) << "not ended as a close ends it";

  std::map<std::string, uint32_t> hive = world_.HiveDwords();
  EXPECT_EQ(hive["Weekly\\Minute" + std::to_string(kSunday)], 374u) << "the typed time was lost";
  EXPECT_EQ(hive["Weekly\\Active" + std::to_string(kSunday)], 1u);
  const std::string pending = PendingTime(world_);
  ASSERT_FALSE(pending.empty()) << world_.ServiceList();
  EXPECT_EQ(pending.substr(11), ClockText(374)) << pending;
  // The store's own schedule: scheduling again from what is stored changes nothing.
  ASSERT_EQ(world_.Run({"alvora", "JustRegister"}), 1);
  EXPECT_EQ(PendingTime(world_), pending) << "the store and the pending alarm disagree";
  std::string check;
  EXPECT_EQ(world_.Run({"alvora-notifyd", "check"}, &check), 0) << check;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FaceCloseTest,
    ::testing::Values(Ending{"TermTyped", SIGTERM, false, {}},
                      Ending{"TermEntered", SIGTERM, true, {}},
                      Ending{"HupTyped", SIGHUP, false, {}}, Ending{"HupEntered", SIGHUP, true, {}},
                      // A dialog, and a message box on it, end first.
                      Ending{"TermUnderSound", SIGTERM, true, {kSoundSteps[0]}},
                      Ending{"TermUnderBox", SIGTERM, true, {kSoundSteps[0], kSoundSteps[1]}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
