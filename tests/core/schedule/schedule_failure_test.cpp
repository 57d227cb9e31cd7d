// SPDX-License-Identifier: GPL-3.0-or-later
// ScheduleNextAlarm when no notification service can be reached (none lies beside this test
// binary, so none is started): the user is told, and the Quick values say what happened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

#include "core/schedule.h"
#include "platform/window/gui_application.h"
#include "platform/window/message_box.h"
#include "tests/core/schedule/local_time.h"
#include "tests/platform/registry/isolated_home.h"

// fontconfig keeps caches for the life of the process, which LeakSanitizer reports at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

struct SeenBox {
  int count = 0;
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class ScheduleFailure : public IsolatedHome {
 protected:
  void SetUp() override {
    IsolatedHome::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    alvora::ShowMessageBoxesOffscreen(true);  // the box itself, not its line on stderr
    // Answers every message box as the user would, and notes what it said.
    closer_.setInterval(20);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++seen_.count;
        seen_.text = box->text();
        seen_.title = box->windowTitle();
        seen_.icon = box->icon();
        box->done(QMessageBox::Ok);
      }
    });
    closer_.start();
    SYSTEMTIME now = {2030, 6, 3, 5, 6, 59, 30, 0};  // Wednesday 2030-06-05 06:59:30
    alvora::SetLocalTimeOverride(&now);
    Settings = NoSlots();
  }
  void TearDown() override {
    closer_.stop();
    alvora::SetLocalTimeOverride(nullptr);
    IsolatedHome::TearDown();
  }

  QTimer closer_;
  SeenBox seen_;
};

TEST_F(ScheduleFailure, AFailedSetTellsTheUserAndKeepsTheComputedTime) {
  WriteQuickValue(u"AlarmHandle", 9);
  Settings.Weekly[2] = {1, 420};
  ScheduleNextAlarm(nullptr);
  EXPECT_EQ(seen_.count, 1);
  EXPECT_EQ(seen_.text.toStdString(), "Your device does not support alarm scheduling.");
  EXPECT_EQ(seen_.title.toStdString(), "VUQ:: Alvora");
  EXPECT_EQ(seen_.icon, QMessageBox::Critical);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 0u);
  AlarmTimeHalves halves = SplitAlarmTime(At(2030, 6, 5, 7, 0));
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 77), halves.High);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 77), halves.Low);
}

TEST_F(ScheduleFailure, TheAlertRoleIsNotHeldBackByTheBox) {
  // A fired alarm reschedules before it rings: the failure must not wait for an answer.
  WriteQuickValue(u"AlarmHandle", 9);
  Settings.Weekly[2] = {1, 420};
  AlarmTime fired = At(2030, 6, 5, 6, 0);
  ScheduleNextAlarm(&fired);
  EXPECT_EQ(seen_.count, 0);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 0u);
  AlarmTimeHalves halves = SplitAlarmTime(At(2030, 6, 5, 7, 0));
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 77), halves.Low);
}

TEST_F(ScheduleFailure, ClearingNeverShowsTheBox) {
  WriteQuickValue(u"AlarmHandle", 9);
  ScheduleNextAlarm(nullptr);
  EXPECT_EQ(seen_.count, 0);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 77), 0u);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 77), 0u);
}

}  // namespace
