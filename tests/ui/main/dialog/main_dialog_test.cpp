// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog as the user drives it: its real controls on the offscreen platform, the real
// hive and the real alvora-notifyd. Each test is a script of steps run from the dialog's own modal
// loop; a step waits for its condition (bounded) and then acts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/registration.h"
#include "app/roles.h"
#include "core/app_state.h"
#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/audio/pcm_device.h"
#include "platform/base/module.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/app/faked_clock.h"
#include "tests/app/role_world.h"
#include "tests/app/stored_alarm.h"
#include "ui/main/grid_edit.h"
#include "ui/main/main_dialog.h"

namespace {

using role_test::At;
using role_test::PendingTime;
using role_test::StoredDword;
using role_test::TodayNumber;

using Clock = std::chrono::steady_clock;

// A sound device that takes everything at once and counts how often it was opened: one click.
class ClickCounter : public alvora::PcmBackend, public alvora::PcmDevice {
 public:
  unsigned DeviceCount() override { return 1; }
  std::unique_ptr<alvora::PcmDevice> Open(unsigned, const alvora::PcmFormat&, int*) override {
    ++opens;
    return std::make_unique<Forward>(this);
  }
  long Write(const BYTE*, unsigned long frames) override { return static_cast<long>(frames); }
  void Interrupt() override {}
  void Drop() override {}
  void Drain() override {}
  std::atomic<int> opens{0};

 private:
  struct Forward : alvora::PcmDevice {
    explicit Forward(ClickCounter* c) : counter(c) {}
    long Write(const BYTE* d, unsigned long f) override { return counter->Write(d, f); }
    void Interrupt() override {}
    void Drop() override {}
    void Drain() override {}
    ClickCounter* counter;
  };
};
ClickCounter clicks;

// Sleep on the window's thread is the animation's: it is not waited, and the Weekly boxes' marks
// are noted at each one. Elsewhere (the welcome hint's worker) it waits as it would.
DWORD ui_thread = 0;
std::vector<std::string> animation;
std::string WeeklyMarks() {
  std::string marks;
  for (int row = 0; row < 7; ++row)
    marks += IsDlgButtonChecked(App.MainWindow, IDC_CHECK_FIRST + row) ? 'x' : '.';
  return marks + " " + std::to_string(clicks.opens.load());
}
void TestSleep(DWORD ms) {
  if (GetCurrentThreadId() == ui_thread) {
    animation.push_back(WeeklyMarks());
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Step {
  std::string name;
  std::function<bool()> ready;  // null: at once
  std::function<void()> act;
};
std::vector<Step> script;
size_t next_step = 0;
Clock::time_point step_since;
std::string failed_at;

void CALLBACK RunScript(HWND, UINT, UINT_PTR, DWORD) {
  if (!App.MainWindow || !IsWindow(App.MainWindow)) return;
  if (next_step >= script.size()) return;
  Step& step = script[next_step];
  if (step.ready && !step.ready()) {
    if (Clock::now() - step_since > std::chrono::seconds(5)) {
      failed_at = step.name;
      next_step = script.size();
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      EndDialog(App.MainWindow, 99);
    }
    return;
  }
  ++next_step;
  step_since = Clock::now();
  if (step.act) step.act();
}

QWidget* Widget(int id) {
  return alvora::WidgetOf(GetDlgItem(App.MainWindow, id));
}

// A press and release of the left button in the middle of the control, as the user clicks.
void Click(int id) {
  QWidget* widget = Widget(id);
  ASSERT_NE(widget, nullptr);
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

QComboBox* Editor() {
  return qobject_cast<QComboBox*>(Widget(IDC_TIME_EDITOR));
}

// The editor's list, which opens inside the window.
bool ListShown() {
  QWidget* list = Editor()->window()->findChild<QWidget*>("comboDropDown");
  return list && list->isVisible();
}

class MainDialogTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    StartService();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    ui_thread = GetCurrentThreadId();
    alvora::SetPcmBackend(&clicks);
    alvora::SetSleepOverride(TestSleep);
    alvora::ShowMessageBoxesOffscreen(true);
    animation.clear();
    clicks.opens = 0;
  }
  void TearDown() override {
    alvora::ShowMessageBoxesOffscreen(false);
    alvora::SetSleepOverride(nullptr);
    alvora::SetPcmBackend(nullptr);
    RoleWorld::TearDown();
  }

  // The interactive role's start up to the dialog, the dialog with the script, and its end.
  INT_PTR Run(std::vector<Step> steps) {
    script = std::move(steps);
    next_step = 0;
    failed_at.clear();
    step_since = Clock::now();
    LoadSettings();
    RegisterWithSystem(GetModuleHandleW(nullptr));
    UINT_PTR timer = SetTimer(nullptr, 0, 10, RunScript);
    const INT_PTR result = RunMainDialog(GetModuleHandleW(nullptr));
    KillTimer(nullptr, timer);
    EXPECT_EQ(failed_at, "") << "the step that did not come about";
    EXPECT_EQ(next_step, script.size());
    App.MainWindow = nullptr;
    return result;
  }

  // The number of pending notifications of the program in the service.
  size_t PendingCount() {
    size_t count = 0;
    for (const std::string& line : ServiceList())
      if (line.rfind("event\t", 0) != 0) ++count;
    return count;
  }

  static int RowOf(DayIndex day) { return (day - App.FirstDayOfWeek + 7) % 7; }
  static int Checked(int column, int row) {
    return static_cast<int>(IsDlgButtonChecked(App.MainWindow, IDC_CHECK_FIRST + 7 * column + row));
  }
};

Step Wait(std::string name, std::function<bool()> ready) {
  return Step{std::move(name), std::move(ready), nullptr};
}
Step Do(std::string name, std::function<void()> act) {
  return Step{std::move(name), nullptr, std::move(act)};
}
Step End(INT_PTR result = 0) {
  return Do("end", [result] { EndDialog(App.MainWindow, result); });
}

// After the start the welcome message, once; then the Weekly boxes flash with a click on, off,
// on, and are set back. The next start flashes again, without the message.
TEST_F(MainDialogTest, WelcomeHintOnAFreshHive) {
  SetDefaultSettings();
  std::string text;
  EXPECT_EQ(Run({Wait("the welcome box",
                      [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }),
                 Do("close it",
                    [&text] {
                      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                      text = box->windowTitle().toStdString() + "|" + box->text().toStdString();
                      box->accept();
                    }),
                 Wait("the animation", [] { return animation.size() == 3; }),
                 Wait("its end", [] { return WeeklyMarks() == "....... 2"; }), End()}),
            0);
  EXPECT_EQ(text,
            "VUQ:: Alvora|Welcome!\n\nInitially no alarm is set.\n\nSchedule your weekly alarms by "
            "checking boxes for each day.");
  EXPECT_EQ(animation, (std::vector<std::string>{"xxxxxxx 1", "....... 1", "xxxxxxx 2"}));
  // Kept in memory and saved as the role ends (here: by hand, as the role would).
  EXPECT_EQ(Settings.AlreadyWelcome, 1);
  SaveSettings();

  animation.clear();
  clicks.opens = 0;
  Run({Wait("the animation", [] { return animation.size() == 3; }),
       Wait("its end", [] { return WeeklyMarks() == "....... 2"; }),
       Do("no box", [] { EXPECT_EQ(QApplication::activeModalWidget(), nullptr); }), End()});
}

TEST_F(MainDialogTest, NoWelcomeHintWithAWeeklyAlarmOrTheSwitchOff) {
  for (int variant = 0; variant < 3; ++variant) {
    SetDefaultSettings();
    if (variant == 0) Settings.Weekly[4].Active = 1;
    if (variant == 1) Settings.Active = 0;
    if (variant == 2) Settings.ThisWeek[4].Active = 1;  // does not prevent it
    SaveSettings();
    animation.clear();
    Clock::time_point start;
    Run({Do("start", [&start] { start = Clock::now(); }),
         Wait("a while",
              [&start] { return Clock::now() - start > std::chrono::milliseconds(400); }),
         Do("close a box",
            [] {
              if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            }),
         Wait("an animation's end", [] { return animation.size() == 3 || true; }), End()});
    EXPECT_EQ(animation.size(), variant == 2 ? 3u : 0u) << "variant " << variant;
  }
}

// The rules of a click, a typed time, a chosen time and a rejected one, with their effects on the
// boxes, the settings, the hive (a click saves, an edit does not) and the pending notification.
TEST_F(MainDialogTest, EditingRulesThroughTheRealControls) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  Settings.Weekly[0].Active = 0;
  SaveSettings();
  const uint64_t today_number = TodayNumber();
  const DayIndex in_two = static_cast<DayIndex>((today_number + 2) % 7);
  const DayIndex in_three = static_cast<DayIndex>((today_number + 3) % 7);
  const int weekday_minute_two = in_two <= 4 ? 420 : 480;
  int row_two = 0, row_three = 0;
  RECT cell_rect{}, editor_rect{};
  EXPECT_EQ(Run({Do("tick Weekly in two days",
                    [&] {
                      row_two = RowOf(in_two);
                      row_three = RowOf(in_three);
                      Click(IDC_CHECK_FIRST + row_two);
                    }),
                 Do("it and This Week followed, saved and scheduled",
                    [&] {
                      EXPECT_EQ(Checked(0, row_two), 1);
                      EXPECT_EQ(Checked(1, row_two), 1);
                      EXPECT_EQ(Settings.ThisWeek[in_two].Active, 1);
                      EXPECT_EQ(Settings.ThisWeek[in_two].Minute, weekday_minute_two);
                      const std::u16string name = u"Active" + std::u16string(1, u'0' + in_two);
                      EXPECT_EQ(StoredDword(u"Weekly", name.c_str()), 1u);
                      EXPECT_EQ(StoredDword(u"ThisWeek", name.c_str()), 1u);
                      EXPECT_EQ(PendingTime(), At(today_number + 2, weekday_minute_two));
                      EXPECT_EQ(PendingCount(), 1u);
                      Click(IDC_CELL_FIRST + row_three);  // the Weekly time of the day after
                    }),
                 Wait("the editor with its list open",
                      [] { return Editor()->isVisible() && ListShown(); }),
                 Do("exactly over the cell, with the slot's time",
                    [&] {
                      HWND cell = GetDlgItem(App.MainWindow, IDC_CELL_FIRST + row_three);
                      EXPECT_FALSE(IsWindowVisible(cell));
                      GetWindowRect(cell, &cell_rect);
                      GetWindowRect(GetDlgItem(App.MainWindow, IDC_TIME_EDITOR), &editor_rect);
                      EXPECT_EQ(editor_rect.left, cell_rect.left);
                      EXPECT_EQ(editor_rect.top, cell_rect.top);
                      EXPECT_EQ(editor_rect.right, cell_rect.right);
                      EXPECT_EQ(Editor()->currentText().toStdString(),
                                in_three <= 4 ? "07:00" : "08:00");
                      // The user closes the list and types.
                      Editor()->hidePopup();
                      Editor()->lineEdit()->setText("615");
                    }),
                 Do("leave it for a box of This Week",
                    [&] { SetFocus(GetDlgItem(App.MainWindow, IDC_CHECK_FIRST + 7 + row_two)); }),
                 Wait("the editor closed", [] { return !Editor()->isVisible(); }),
                 Do("both columns took the time, not saved, rescheduled",
                    [&] {
                      EXPECT_EQ(Settings.Weekly[in_three].Minute, 375);
                      EXPECT_EQ(Settings.ThisWeek[in_three].Minute, 375);
                      EXPECT_EQ(Checked(0, row_three), 1);
                      EXPECT_EQ(Checked(1, row_three), 1);
                      const std::u16string name = u"Minute" + std::u16string(1, u'0' + in_three);
                      EXPECT_NE(StoredDword(u"Weekly", name.c_str()), 375u);
                      EXPECT_TRUE(
                          IsWindowVisible(GetDlgItem(App.MainWindow, IDC_CELL_FIRST + row_three)));
                      EXPECT_EQ(PendingTime(), At(today_number + 2, weekday_minute_two));
                      Click(IDC_CELL_FIRST + 7 + row_two);  // This Week's time in two days
                    }),
                 Wait("the editor again", [] { return ListShown(); }),
                 Do("choose 5:30 from the list and lose the activation",
                    [] {
                      Editor()->setCurrentIndex(11);
                      Editor()->hidePopup();
                      SendMessageW(App.MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
                    }),
                 Do("the chosen time waits for the window, unstored",
                    [&] {
                      EXPECT_TRUE(Editor()->isVisible());
                      EXPECT_EQ(Editor()->currentText().toStdString(), "05:30");
                      EXPECT_EQ(Settings.ThisWeek[in_two].Minute, weekday_minute_two);
                      EXPECT_EQ(PendingTime(), At(today_number + 2, weekday_minute_two));
                      SendMessageW(App.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
                    }),
                 Do("only This Week changed, and it is the next alarm",
                    [&] {
                      EXPECT_FALSE(Editor()->isVisible());
                      EXPECT_EQ(Settings.ThisWeek[in_two].Minute, 330);
                      EXPECT_EQ(Settings.Weekly[in_two].Minute, weekday_minute_two);
                      EXPECT_EQ(PendingTime(), At(today_number + 2, 330));
                      // Clearing Weekly leaves This Week with a time of its own alone.
                      Click(IDC_CHECK_FIRST + row_two);
                      EXPECT_EQ(Checked(1, row_two), 1);
                      EXPECT_EQ(Settings.ThisWeek[in_two].Active, 1);
                      Settings.DoNot = AlarmTimeHalves{5, 5};
                      Click(IDC_CELL_FIRST + RowOf(static_cast<DayIndex>(today_number % 7)));
                    }),
                 Wait("the editor on today", [] { return ListShown(); }),
                 Do("type something that is no time and leave",
                    [] {
                      Editor()->hidePopup();
                      Editor()->lineEdit()->setText("7h30");
                      SetFocus(GetDlgItem(App.MainWindow, IDC_CHECK_FIRST));
                    }),
                 Wait("closed", [] { return !Editor()->isVisible(); }),
                 Do("no slot changed, but DoNot cleared for today",
                    [&] {
                      const DayIndex today = static_cast<DayIndex>(today_number % 7);
                      EXPECT_EQ(Settings.Weekly[today].Minute, today <= 4 ? 420 : 480);
                      EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 0u);
                    }),
                 End()}),
            0);
}

// An open editor and the world around it: a change of the regional settings drops it unstored,
// Deactivate commits it first, another window taking the activation closes an untouched one
// without switching its slot on, Enter commits it and keeps the window, and a day change moves
// Today at once while a change within the day does not.
TEST_F(MainDialogTest, TheEditorAndTheDayAcrossChangesOfTheSystem) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  Settings.Weekly[6].Active = 1;  // no welcome hint
  SaveSettings();
  // Monday's row, once the run has set FirstDayOfWeek.
  const auto open_monday = [] { Click(IDC_CELL_FIRST + (7 - App.FirstDayOfWeek) % 7); };
  const auto type = [](const char* text) {
    Editor()->hidePopup();
    Editor()->lineEdit()->setText(text);
  };
  SYSTEMTIME tuesday{2009, 6, 2, 2, 23, 59, 30, 0};  // Tuesday 2009-06-02 23:59:30
  SYSTEMTIME wednesday{2009, 6, 3, 3, 0, 0, 1, 0};
  SYSTEMTIME later_wednesday{2009, 6, 3, 3, 12, 0, 0, 0};
  EXPECT_EQ(
      Run({Do("open Monday's Weekly cell", open_monday),
           Wait("the editor", [] { return ListShown(); }),
           Do("type, then the regional settings change",
              [&] {
                type("6:15");
                SendMessageW(App.MainWindow, WM_SETTINGCHANGE, 0,
                             reinterpret_cast<LPARAM>(u"intl"));
                EXPECT_FALSE(Editor()->isVisible());
                EXPECT_EQ(Settings.Weekly[0].Minute, 420);
                EXPECT_EQ(Settings.Weekly[0].Active, 0);
                EXPECT_EQ(
                    SendMessageW(GetDlgItem(App.MainWindow, IDC_TIME_EDITOR), CB_GETCOUNT, 0, 0),
                    48);
                open_monday();
              }),
           Wait("the editor again", [] { return ListShown(); }),
           Do("type, then Deactivate",
              [&] {
                type("6:15");
                SendMessageW(App.MainWindow, WM_COMMAND, CMD_DEACTIVATE, 0);
                EXPECT_FALSE(Editor()->isVisible());
                EXPECT_EQ(Settings.Weekly[0].Minute, 375);
                EXPECT_EQ(Settings.Weekly[0].Active, 1);
                EXPECT_EQ(StoredDword(u"Weekly", u"Minute0"), 375u);  // saved with the switch
                SendMessageW(App.MainWindow, WM_COMMAND, CMD_ACTIVATE, 0);
              }),
           Do("open it again", open_monday),
           Wait("the editor once more", [] { return ListShown(); }),
           Do("type and press Enter",
              [&] {
                type("5:45");
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
                QApplication::sendEvent(Editor()->lineEdit(), &enter);
              }),
           Wait("the editor closed, the window still open", [] { return !Editor()->isVisible(); }),
           Do("the time stored; Tuesday's cell, off, opened",
              [] {
                EXPECT_EQ(Settings.Weekly[0].Minute, 345);
                Click(IDC_CELL_FIRST + (8 - App.FirstDayOfWeek) % 7);
              }),
           Wait("Tuesday's editor", [] { return ListShown(); }),
           Do("another window takes the activation, nothing typed, and gives it back",
              [] {
                SendMessageW(App.MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
                EXPECT_FALSE(Editor()->isVisible());
                SendMessageW(App.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
                EXPECT_EQ(Settings.Weekly[1].Active, 0);
                EXPECT_EQ(Settings.ThisWeek[1].Active, 0);
                EXPECT_EQ(Checked(0, (8 - App.FirstDayOfWeek) % 7), 0);
              }),
           Do("the clock moves to Wednesday",
              [&] {
                alvora::SetLocalTimeOverride(&tuesday);
                SendMessageW(App.MainWindow, MSG_DAY_CHANGED, 0, 0);
                EXPECT_EQ(App.Today, 1);
                alvora::SetLocalTimeOverride(&wednesday);
                SendMessageW(App.MainWindow, MSG_DAY_CHANGED, 0, 0);
                EXPECT_EQ(App.Today, 2);
                alvora::SetLocalTimeOverride(&later_wednesday);
                SendMessageW(App.MainWindow, MSG_DAY_CHANGED, 0, 0);
                EXPECT_EQ(App.Today, 2);
                alvora::SetLocalTimeOverride(nullptr);
              }),
           End()}),
      0);
}

// Deactivate swaps the soft key, unticks and disables every box, and withdraws the notification;
// Activate brings all of it back.
TEST_F(MainDialogTest, MasterSwitch) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  const uint64_t today_number = TodayNumber();
  const DayIndex in_two = static_cast<DayIndex>((today_number + 2) % 7);
  Settings.Weekly[in_two] = AlarmSlot{1, 420};
  Settings.ThisWeek[in_two] = AlarmSlot{1, 420};
  SaveSettings();
  ScheduleNextAlarm(nullptr);
  const auto soft_key = [](const char* text) {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* button = qobject_cast<QAbstractButton*>(w);
      if (button && button->isVisible() && button->text() == text) return true;
    }
    return false;
  };
  EXPECT_EQ(
      Run({Wait("the bar", [&] { return soft_key("Deactivate"); }),
           Do("Deactivate", [] { PostMessageW(App.MainWindow, WM_COMMAND, CMD_DEACTIVATE, 0); }),
           Wait("the other key", [&] { return soft_key("Activate") && !soft_key("Deactivate"); }),
           Do("boxes off, slots kept, nothing pending",
              [&] {
                for (int id = IDC_CHECK_FIRST; id <= IDC_CELL_LAST; ++id) {
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(App.MainWindow, id))) << id;
                  if (id <= IDC_CHECK_LAST) {
                    EXPECT_EQ(IsDlgButtonChecked(App.MainWindow, id), 0u);
                  }
                }
                EXPECT_EQ(Settings.Weekly[in_two].Active, 1);
                EXPECT_EQ(StoredDword(u"", u"Active"), 0u);
                EXPECT_EQ(PendingCount(), 0u);
                PostMessageW(App.MainWindow, WM_COMMAND, CMD_ACTIVATE, 0);
              }),
           Wait("back", [&] { return soft_key("Deactivate"); }),
           Do("all of it back",
              [&] {
                EXPECT_EQ(Checked(0, RowOf(in_two)), 1);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(App.MainWindow, IDC_CELL_FIRST)));
                EXPECT_EQ(PendingCount(), 1u);
                EXPECT_EQ(PendingTime(), At(today_number + 2, 420));
                SendMessageW(App.MainWindow, WM_CLOSE, 0, 0);
              })}),
      16);
}

// A save of the window that does not land (a full disk) is told at once in a box the user reads,
// once for a spell of failing saves: a tick, and the master switch turned off. Once a save lands
// the spell is over, and the next failure is told again.
TEST_F(MainDialogTest, AFailedSaveIsToldInABoxOnceASpell) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  const DayIndex in_two = static_cast<DayIndex>((TodayNumber() + 2) % 7);
  Settings.Weekly[in_two] = AlarmSlot{1, 420};
  Settings.ThisWeek[in_two] = AlarmSlot{1, 420};
  SaveSettings();
  ScheduleNextAlarm(nullptr);
  const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
  std::vector<std::string> told;
  const auto read_it = [&] {
    told.push_back(box()->windowTitle().toStdString() + "|" + box()->text().toStdString());
    box()->accept();
  };
  const DayIndex in_three = static_cast<DayIndex>((TodayNumber() + 3) % 7);
  EXPECT_EQ(
      Run({Do("a full disk, and a tick",
              [] {
                alvora::InjectRegistryFault(alvora::RegistryFault::kDiskFull);
                Click(IDC_CHECK_FIRST + RowOf(static_cast<DayIndex>((TodayNumber() + 3) % 7)));
              }),
           Wait("the box", box), Do("read it", read_it),
           Do("Deactivate in the same spell",
              [] { PostMessageW(App.MainWindow, WM_COMMAND, CMD_DEACTIVATE, 0); }),
           Wait("the switch off", [] { return Settings.Active == 0; }),
           Do("no second box, and what was turned off rings not",
              [&] {
                EXPECT_EQ(box(), nullptr);
                EXPECT_EQ(PendingCount(), 0u);
                EXPECT_EQ(StoredDword(u"", u"Active"), 1u) << "the disk took nothing";
                alvora::InjectRegistryFault(alvora::RegistryFault::kNone);
                PostMessageW(App.MainWindow, WM_COMMAND, CMD_ACTIVATE, 0);
              }),
           Wait("saved again", [] { return StoredDword(u"", u"Active") == 1u && Settings.Active; }),
           Do("full again, and Deactivate",
              [] {
                alvora::InjectRegistryFault(alvora::RegistryFault::kDiskFull);
                PostMessageW(App.MainWindow, WM_COMMAND, CMD_DEACTIVATE, 0);
              }),
           Wait("the box of the new spell", box), Do("read it", read_it),
           Do("space back", [] { alvora::InjectRegistryFault(alvora::RegistryFault::kNone); }),
           End()}),
      0);
  const std::string text =
      "VUQ:: Alvora|Your changes could not be saved: the disk holding the settings is full or "
      "cannot be written. An alarm you set rings this time, while the alarm service runs; an "
      "alarm you turned off may ring again after the next login. Free some space and change a "
      "setting again.";
  EXPECT_EQ(told, (std::vector<std::string>{text, text}));
  const std::u16string name = u"Active" + std::u16string(1, u'0' + in_three);
  EXPECT_EQ(StoredDword(u"Weekly", name.c_str()), 1u) << "the tick, saved once space came back";
}

// What the window was asked by other processes, in order, with the real dialog procedure
// answering each.
std::vector<UINT> requests;
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= MSG_DAY_CHANGED && message <= MSG_RELOAD_SETTINGS) requests.push_back(message);
  return MainDialogProc(dialog, message, wParam, lParam);
}

// The background roles, each the built program in a process of its own, beside the open window
// that holds an edit only in its memory: each request reaches the window in the order of its
// role, a save before the role loads (so the role schedules the window's edit), and an alert's
// roll-over, committed once its ring has begun, is what the window holds afterwards.
TEST_F(MainDialogTest, BackgroundRolesReachTheWindowInOrder) {
  SetDefaultSettings();
  Settings.AlreadyWelcome = 1;
  const uint64_t today_number = TodayNumber();
  const DayIndex tomorrow = static_cast<DayIndex>((today_number + 1) % 7);
  Settings.Weekly[(today_number + 3) % 7] = AlarmSlot{1, 420};
  SaveSettings();
  std::unique_ptr<role_test::Child> role;
  int code = -1;
  const auto start = [this, &role](const std::string& keyword) {
    requests.clear();
    role = std::make_unique<role_test::Child>(
        std::vector<std::string>{std::string(ALVORA_BUILD_DIR) + "/alvora", keyword},
        root_ + "/role.out", root_ + "/role.err");
  };
  const auto ended = [&role, &code] { return role->Exited(&code); };
  const AlarmTime four_thirty = At(today_number + 1, 270);
  EXPECT_EQ(
      Run({Do("record, and edit in memory only",
              [] {
                SetWindowLongPtrW(App.MainWindow, DWLP_DLGPROC,
                                  reinterpret_cast<LONG_PTR>(RecordingProc));
                Settings.Weekly[(TodayNumber() + 1) % 7] = AlarmSlot{1, 300};
                Settings.ThisWeek[(TodayNumber() + 1) % 7] = AlarmSlot{1, 270};
              }),
           Do("a time change", [&] { start("AppRunAfterTimeChange"); }), Wait("its end", ended),
           Do("day, save, and the edit scheduled",
              [&] {
                EXPECT_EQ(code, 1) << ReadFile(root_ + "/role.err");
                EXPECT_EQ(requests, (std::vector<UINT>{MSG_DAY_CHANGED, MSG_SAVE_SETTINGS}));
                EXPECT_EQ(PendingTime(), four_thirty);
                start("JustRegister");
              }),
           Wait("its end", ended),
           Do("a save",
              [&] {
                EXPECT_EQ(code, 1) << ReadFile(root_ + "/role.err");
                EXPECT_EQ(requests, std::vector<UINT>{MSG_SAVE_SETTINGS});
                EXPECT_EQ(PendingTime(), four_thirty);
                // The alarm comes due: the system starts the alert two seconds after it.
                role_test::FakedClock at_the_alarm(
                    static_cast<time_t>(four_thirty / 10000000ull - 11644473600ull + 2));
                ASSERT_TRUE(at_the_alarm.Available()) << "libfaketime (Debian faketime)";
                start("AppRunToHandleNotification");
              }),
           Wait("the alert's reload", [] { return requests.size() == 3; }),
           // The alert's start asks for a save before it decides; its roll-over follows its
           // sound, with a save of what the window was given meanwhile, and then the reload.
           Do("save, save, reload, and the window holds the roll-over",
              [&] {
                EXPECT_EQ(requests, (std::vector<UINT>{MSG_SAVE_SETTINGS, MSG_SAVE_SETTINGS,
                                                       MSG_RELOAD_SETTINGS}));
                EXPECT_EQ(Settings.ThisWeek[tomorrow].Minute, 300);
                EXPECT_EQ(Settings.ThisWeek[tomorrow].Active, 1);
                EXPECT_EQ(JoinAlarmTime(Settings.DoNot), At(today_number + 1, 300));
                EXPECT_EQ(Checked(1, RowOf(tomorrow)), 1);
              }),
           End()}),
      0);
}

// Requests of other processes are answered from the modal loop, also while the welcome box or the
// time list is up: alvora-wnd sends them as a background role would.
TEST_F(MainDialogTest, RequestsOfOtherProcessesAreAnsweredUnderTheWelcomeBoxAndTheList) {
  SetDefaultSettings();
  SaveSettings();
  const uint64_t today_number = TodayNumber();
  const DayIndex in_two = static_cast<DayIndex>((today_number + 2) % 7);
  std::unique_ptr<role_test::Child> sender;
  int code = -1;
  const auto send = [this, &sender](UINT message) {
    sender = std::make_unique<role_test::Child>(
        std::vector<std::string>{std::string(ALVORA_BUILD_DIR) + "/alvora-wnd", "send", "Dialog",
                                 "VUQ:: Alvora", std::to_string(message)},
        root_ + "/wnd.out", root_ + "/wnd.err");
  };
  const auto answered = [&sender, &code] { return sender->Exited(&code); };
  Run({Wait("the welcome box",
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }),
       Do("the hive changes, and a reload is asked for",
          [&] {
            HKEY key = nullptr;
            const std::u16string path = std::u16string(SETTINGS_KEY_PATH) + u"ThisWeek";
            RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
            const DWORD one = 1;
            const std::u16string name = u"Active" + std::u16string(1, u'0' + in_two);
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
            RegCloseKey(key);
            send(MSG_RELOAD_SETTINGS);
          }),
       Wait("the answer", answered),
       Do("reloaded under the box",
          [&] {
            EXPECT_EQ(code, 0) << ReadFile(root_ + "/wnd.err");
            EXPECT_EQ(Checked(1, RowOf(in_two)), 1);
            QApplication::activeModalWidget()->close();
          }),
       Wait("the animation's end", [] { return animation.size() == 3; }),
       Do("open the list", [] { Click(IDC_CELL_FIRST); }),
       Wait("the list", [] { return ListShown(); }),
       Do("a save request while it is open",
          [&] {
            Settings.Times = 7;
            send(MSG_SAVE_SETTINGS);
          }),
       Wait("the answer", answered),
       Do("saved, the list still open",
          [&] {
            EXPECT_EQ(code, 0) << ReadFile(root_ + "/wnd.err");
            EXPECT_EQ(StoredDword(u"", u"Times"), 7u);
            EXPECT_TRUE(ListShown());
          }),
       End()});
}

// The menu's Help and F1 open the help file at the main window's topic in the desktop's handler
// (here a recording xdg-open on PATH), without waiting for it.
TEST_F(MainDialogTest, HelpOpensTheMainTopic) {
  char pattern[] = "/tmp/alvora-help-XXXXXX";
  const std::string bin = mkdtemp(pattern);
  const std::string record = bin + "/record";
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  // The help file stands beside the executable, as the build puts the real one beside alvora.
  const std::string help = std::string(ALVORA_BUILD_DIR) + "/tests/main_dialog_test.html";
  std::filesystem::copy_file(std::string(ALVORA_SOURCE_DIR) + "/res/help/alvora.html", help,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  auto lines = [&] {
    std::ifstream in(record);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    return got;
  };
  EXPECT_EQ(
      Run({Do("the menu's Help", [] { SendMessageW(App.MainWindow, WM_COMMAND, CMD_HELP, 0); }),
           Wait("the handler started", [&] { return lines().size() == 1; }),
           Do("F1", [] { SendMessageW(App.MainWindow, WM_HELP, 0, 0); }),
           Wait("started again", [&] { return lines().size() == 2; }),
           Do("close", [] { SendMessageW(App.MainWindow, WM_CLOSE, 0, 0); })}),
      16);
  setenv("PATH", saved_path.c_str(), 1);
  for (const std::string& line : lines()) {
    EXPECT_EQ(line.rfind("file://", 0), 0u) << line;
    EXPECT_NE(line.find("/tests/main_dialog_test.html#dialog_main"), std::string::npos) << line;
  }
  std::filesystem::remove_all(bin);
  std::filesystem::remove(help);
}

}  // namespace
