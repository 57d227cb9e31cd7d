// SPDX-License-Identifier: GPL-3.0-or-later
// What the bubble and its tray stand-in show.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/time.h"
#include "platform/window/menu.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

// Ids 20 to 23 belong to these tests, one each, so a failed assertion cannot leave a bubble for
// the next test to find.
class BubbleLook : public ::testing::Test {
 protected:
  void SetUp() override {
    Sink();
    // The third field is the day of the week: this is Tuesday 22 December, 7:05:42, which the
    // title shows as "7:05 AM".
    SYSTEMTIME morning{2026, 12, 2, 22, 7, 5, 42, 0};
    alvora::SetLocalTimeOverride(&morning);
  }
  void TearDown() override {
    // Removing an id that was not added just returns ERROR_NOT_FOUND, ignored here. A test with an
    // id outside this range would need the loop widened.
    for (DWORD id = 20; id < 24; ++id) SHNotificationRemove(&kTestClass, id);
    Settle();
    alvora::SetLocalTimeOverride(nullptr);
  }
  // Gives "<hidden>" both for a missing label and for one that is hidden, so a check against it
  // does not tell the two apart.
  static QString Text(QWidget* window, const char* name) {
    auto* label = window->findChild<QLabel*>(name);
    return label && label->isVisibleTo(window) ? label->text() : QString("<hidden>");
  }
};

TEST_F(BubbleLook, ShowsTitleTimeTextAndSoftKeys) {
  SHNOTIFICATIONDATA record =
      MakeRecord(20, 0xF8, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE_SNOOZE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();
  QWidget* bubble = VisibleWindow("notificationBubble");
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Text(bubble, "bubbleTitle"), "VUQ:: Alvora");
  EXPECT_EQ(Text(bubble, "bubbleTime"), "7:05 AM");
  // The label must hold the record's markup unchanged, since text() returns the source string and
  // not the rendered words.
  EXPECT_EQ(Text(bubble, "bubbleText"), QString::fromUtf16(record.pszHTML));
  auto* icon = bubble->findChild<QLabel*>("bubbleIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));

  auto* left = bubble->findChild<QPushButton*>("softKeyLeft");
  auto* right = bubble->findChild<QPushButton*>("softKeyRight");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->text(), "Dismiss");
  EXPECT_EQ(left->menu(), nullptr);
  EXPECT_EQ(right->text(), "Snooze");
  ASSERT_NE(right->menu(), nullptr);
  QStringList top;
  // Only the top level is listed; "Seconds" and "Minutes" open submenus of their own.
  for (QAction* action : right->menu()->actions()) top << action->text();
  EXPECT_EQ(top, (QStringList{"Seconds", "Minutes", "Default"}));
  EXPECT_LT(left->geometry().right(), right->geometry().left());

  // The picture: the header band in its colour across the top, the text area white below it,
  // the keys at the bottom. Saved for a look when ALVORA_SCREENSHOT_DIR names a folder.
  QImage shot = bubble->grab().toImage();
  if (const char* folder = std::getenv("ALVORA_SCREENSHOT_DIR")) {
    shot.save(QString::fromLocal8Bit(folder) + "/bubble.png");
  }
  // Geometry is in logical units but the image is in device pixels: at a ratio of 2, point (100,
  // 1) is read at (200, 2).
  double ratio = shot.devicePixelRatio();
  auto pixel = [&](QPoint at) {
    return QColor(shot.pixel((QPointF(at) * ratio).toPoint())).name();
  };
  QWidget* header = bubble->findChild<QWidget*>("bubbleHeader");
  QWidget* text = bubble->findChild<QWidget*>("bubbleText");
  ASSERT_TRUE(header && text);
  EXPECT_EQ(pixel(header->geometry().topLeft() + QPoint(header->width() / 2, 1)), "#2b4f7e");
  EXPECT_EQ(pixel(text->geometry().topLeft() + QPoint(4, 1)), "#ffffff");
  // bottom() is the last row inside: a header 24 high at 0 ends at 23, and the text may start at
  // 23 or lower.
  EXPECT_LT(header->geometry().bottom(), text->geometry().top() + 1);
  // The key's position is mapped to the bubble because geometry() counts from the direct parent,
  // which need not be the bubble.
  EXPECT_LT(text->geometry().bottom(), left->mapTo(bubble, QPoint(0, 0)).y());
}

TEST_F(BubbleLook, TitleTimeFollowsTheClock) {
  // The clock runs from 1.5 s before the minute turns: room for a loaded machine to build the
  // bubble before the turn, so the first reading is still the old minute.
  SYSTEMTIME turning{2026, 12, 2, 22, 7, 5, 58, 500};
  // Passing true lets the clock run on, replacing the fixed time from SetUp.
  alvora::SetLocalTimeOverride(&turning, true);
  SHNOTIFICATIONDATA record = MakeRecord(23, 0xF8, nullptr);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  // No Settle first: the widget is up once the add returns, and pumping would use up part of the
  // 1.5 s.
  QWidget* bubble = VisibleWindow("notificationBubble");
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Text(bubble, "bubbleTime"), "7:05 AM");
  // The turn is due after about 1.5 s, which leaves some 3.5 s of slack. Pumping lets the bubble's
  // own update run.
  EXPECT_TRUE(PumpUntil([&] { return Text(bubble, "bubbleTime") == "7:06 AM"; }, 5000));
}

TEST_F(BubbleLook, PlainBubbleHasNoTimeAndNoKeys) {
  SHNOTIFICATIONDATA record = MakeRecord(21, 0x08, nullptr);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  QWidget* bubble = VisibleWindow("notificationBubble");
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Text(bubble, "bubbleTime"), "<hidden>");
  // Without a menu the key is not created at all, rather than hidden.
  EXPECT_EQ(bubble->findChild<QPushButton*>("softKeyLeft"), nullptr);
}

TEST_F(BubbleLook, TrayStandInCarriesIconAndTitle) {
  SHNOTIFICATIONDATA record =
      MakeRecord(22, 0xE1, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  EXPECT_EQ(VisibleWindow("notificationBubble"), nullptr);
  QWidget* tray = VisibleWindow("notificationTray");
  ASSERT_NE(tray, nullptr);
  auto* button = tray->findChild<QPushButton*>("trayButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "VUQ:: Alvora");
  EXPECT_FALSE(button->icon().isNull());
  // Reopening takes the stand-in away; hiding brings it back.
  button->click();
  EXPECT_EQ(VisibleWindow("notificationTray"), nullptr);
  ASSERT_NE(VisibleWindow("notificationBubble"), nullptr);
  VisibleWindow("notificationBubble")->close();
  EXPECT_NE(VisibleWindow("notificationTray"), nullptr);
  ASSERT_EQ(SHNotificationRemove(&kTestClass, 22), ERROR_SUCCESS);
  EXPECT_EQ(VisibleWindow("notificationTray"), nullptr);
}

}  // namespace
