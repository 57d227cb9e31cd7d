// SPDX-License-Identifier: GPL-3.0-or-later
// The notification on a phone-sized screen (an offscreen screen of 360 x 720 logical pixels): one
// window made for it, which the alert's snooze (remove, add the next id to the tray, set the snooze
// timer) never takes down, and which tells until when the alert is snoozed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/shell/menu_anchor.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

constexpr DWORD kShown = 0xF8;
constexpr DWORD kToTray = 0xE1;
constexpr UINT_PTR kSnoozeTimer = 3;
constexpr UINT kSnoozeMs = 300000;

QWidget* Screen() {
  return VisibleWindow("alertScreen");
}

bool Shows(const char* key) {
  auto* button = Screen() ? Screen()->findChild<QPushButton*>(key) : nullptr;
  return button && button->isVisible();
}

// The local time in minutes from now, as the locale writes it.
std::string TimeIn(int minutes) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  uint64_t units = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  units += static_cast<uint64_t>(minutes) * 60 * 10000000ull;
  file = FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME then;
  FileTimeToSystemTime(&file, &then);
  WCHAR text[64];
  int length = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &then, nullptr, text, 64);
  return QString::fromUtf16(text, length - 1).toStdString();
}

// Counts the times a window is hidden: a phone shell would show its overview at each.
class HideCounter : public QObject {
 public:
  int hides = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    return QObject::eventFilter(watched, event);
  }
};

class AlertScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before the application is made (by the first Sink()).
    std::string config = std::string(std::getenv("HOME")) + "/phone-screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "phone", "x": 0, "y": 0, "width": 360,)"
                          << R"( "height": 720, "logicalDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  void SetUp() override {
    Sink();
    Events().clear();
    OnSinkCommand = nullptr;
  }
  void TearDown() override {
    OnSinkCommand = nullptr;
    KillTimer(Sink(), kSnoozeTimer);
    for (DWORD id = 0; id < 8; ++id) SHNotificationRemove(&kTestClass, id);
    Settle();
    Settle();
  }
};

TEST_F(AlertScreenTest, OneWindowRingsSnoozesAndComesBackWithoutGoing) {
  DWORD current = 1;
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE));
  // The alert's snooze, as its command handler does it.
  OnSinkCommand = [&](UINT command) {
    if (command != CMD_SNOOZE) return;
    EXPECT_EQ(SHNotificationRemove(&kTestClass, current), ERROR_SUCCESS);
    ++current;
    SHNOTIFICATIONDATA record = MakeRecord(current, kToTray, menu);
    EXPECT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
    SetTimer(Sink(), kSnoozeTimer, kSnoozeMs, nullptr);
  };
  SHNOTIFICATIONDATA record = MakeRecord(current, kShown, menu);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();

  QWidget* window = Screen();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(VisibleWindow("notificationBubble"), nullptr);
  EXPECT_EQ(VisibleWindow("notificationTray"), nullptr);
  EXPECT_TRUE(window->isMaximized());
  // Dismiss and Snooze as large keys along the bottom, side by side.
  auto* left = window->findChild<QPushButton*>("softKeyLeft");
  auto* right = window->findChild<QPushButton*>("softKeyRight");
  EXPECT_EQ(left->text().toStdString(), "Dismiss");
  EXPECT_EQ(right->text().toStdString(), "Snooze");
  QRect left_key(left->mapTo(window, QPoint(0, 0)), left->size());
  QRect right_key(right->mapTo(window, QPoint(0, 0)), right->size());
  EXPECT_GE(left_key.height(), 48);
  EXPECT_GE(left_key.width(), 150);
  EXPECT_GT(left_key.top(), window->height() * 3 / 4);
  EXPECT_EQ(left_key.top(), right_key.top());
  EXPECT_LT(left_key.right(), right_key.left());
  HideCounter counter;
  window->installEventFilter(&counter);

  right->click();
  Settle();
  Settle();
  ASSERT_EQ(Screen(), window) << "the snooze swapped the window";
  EXPECT_FALSE(Shows("softKeyLeft"));
  EXPECT_TRUE(Shows("alertShow"));
  std::string status = window->findChild<QLabel*>("alertStatus")->text().toStdString();
  EXPECT_TRUE(status == "Snoozed until " + TimeIn(5) || status == "Snoozed until " + TimeIn(6))
      << status;

  // Brought back early, hidden with Escape: still the one window, still snoozed until then.
  window->findChild<QPushButton*>("alertShow")->click();
  Settle();
  EXPECT_TRUE(Shows("softKeyLeft"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window, &escape);
  Settle();
  Settle();
  ASSERT_EQ(Screen(), window);
  EXPECT_TRUE(Shows("alertShow"));
  EXPECT_EQ(window->findChild<QLabel*>("alertStatus")->text().toStdString(), status);
  EXPECT_EQ(counter.hides, 0);

  // The same notices as the bubble gives.
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 1", "command 32796", "dismiss 1", "show 2",
                                                "dismiss 2"}));

  // Dismiss ends the alert: its notification is removed, and then the window goes.
  window->removeEventFilter(&counter);
  EXPECT_EQ(SHNotificationRemove(&kTestClass, current), ERROR_SUCCESS);
  EXPECT_TRUE(PumpUntil([] { return Screen() == nullptr; }));
}

TEST_F(AlertScreenTest, HiddenWithoutASnoozeItSaysNothingOfOne) {
  SHNOTIFICATIONDATA record =
      MakeRecord(4, kShown, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();
  ASSERT_NE(Screen(), nullptr);
  EXPECT_FALSE(Screen()->close()) << "the shell's close only hides the alert";
  Settle();
  Settle();
  ASSERT_NE(Screen(), nullptr);
  EXPECT_TRUE(Shows("alertShow"));
  EXPECT_TRUE(Screen()->findChild<QLabel*>("alertStatus")->isHidden());
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 4", "dismiss 4"}));
}

// Menus of the soft keys open above the key, flush with its outer side, inside the window.
TEST(DropDownPosition, AboveTheKeyFlushWithItsOuterSide) {
  struct Case {
    QRect key;
    int window_width;
    QSize menu;
    QPoint expected;
  } cases[] = {
      {{260, 650, 94, 30}, 360, {120, 60}, {234, 590}},  // right key: right edges meet
      {{6, 650, 94, 30}, 360, {120, 60}, {6, 590}},      // left key: left edges meet
      {{260, 650, 94, 30}, 360, {400, 60}, {0, 590}},    // wider than the window: at its left
      {{6, 650, 94, 30}, 360, {120, 700}, {6, 680}},     // no room above: below the key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alvora::DropDownPosition(c.key, c.window_width, c.menu), c.expected)
        << c.key.x() << "," << c.key.y() << " " << c.menu.width() << "x" << c.menu.height();
  }
}

}  // namespace
