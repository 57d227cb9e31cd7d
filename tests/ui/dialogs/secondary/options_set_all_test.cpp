// SPDX-License-Identifier: GPL-3.0-or-later
// The Options and Set-All dialogs over the real main dialog, driven through their real controls
// on the offscreen platform, with the real hive and the real alvora-notifyd.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alert/alert_state.h"
#include "app/registration.h"
#include "app/roles.h"
#include "core/app_state.h"
#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/device/vibrator.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/registry/registry.h"
#include "platform/shell/screen.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/qt_translations.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/app/role_world.h"
#include "tests/app/stored_alarm.h"
#include "tests/core/settings/generation.h"
#include "tests/support/language_environment.h"
#include "tests/ui/dialogs/secondary/dialog_script.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/dialogs/set_all_dialog.h"
#include "ui/main/time_text.h"

namespace {

using role_test::At;
using role_test::PendingTime;
using role_test::StoredDword;
using role_test::TodayNumber;

using namespace dialog_script;
using Clock = std::chrono::steady_clock;

// These captions are the keys by which Shown, Gone and DialogCalled find the open dialogs, so they
// must match the English window titles exactly. The German test needs its own caption for the same
// dialog.
constexpr char16_t kOptions[] = u"Alarm Options";
constexpr char16_t kSetAll[] = u"Set Alarm Time For All Days";

// The vibrator's switchings, in order, with their times.
class RecordingVibrator : public alvora::VibratorDevice {
 public:
  // The pattern is played by the alert worker while the test's steps read the marks from the
  // dialog's loop, so both sides take the lock. Each switching adds one character: a single on
  // phase that has ended reads "10".
  BOOL Switch(BOOL on) override {
    std::lock_guard guard(lock);
    marks += on ? '1' : '0';
    return TRUE;
  }
  // Returns a copy made under the lock, so the caller can compare it while the worker goes on
  // adding marks.
  std::string Marks() {
    std::lock_guard guard(lock);
    return marks;
  }
  std::mutex lock;
  std::string marks;
};

// Narrows each UTF-16 unit to one char, which is right only for ASCII such as digits and times;
// the German test goes through alvora::ToUtf8 instead. The buffer holds 63 units and the
// terminator.
std::string EditText(HWND dialog, int id) {
  WCHAR text[64];
  GetDlgItemTextW(dialog, id, text, 64);
  std::u16string u(text);
  return std::string(u.begin(), u.end());
}

// Puts the text in from the program's side, without key presses, and widens it char by char, so it
// takes ASCII only. Use Type where the field's handling of keys is what is being tested.
void SetText(HWND dialog, int id, const std::string& text) {
  std::u16string u(text.begin(), text.end());
  SetDlgItemTextW(dialog, id, u.c_str());
}

// Types the characters into the field as key presses.
void Type(HWND control, const std::string& keys) {
  // Takes digits only: the key code is counted up from Qt::Key_0, so '3' becomes Key_3, while a
  // letter would get a key code that does not fit its text. The events are sent and not posted, so
  // the field can be read as soon as this returns.
  QWidget* widget = alvora::WidgetOf(control);
  for (char c : keys) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(widget, &press);
  }
}

// The local time as a minute of the day, 0 to 1439, the same unit as AlarmSlot's Minute: 6:30 is 6
// * 60 + 30 = 390.
int MinuteNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wHour * 60 + now.wMinute;
}

// Each test builds a list of steps and hands it to RunOverMain, which runs the main dialog on this
// thread; the script's timer then carries out the steps from whichever modal loop is innermost.
// Settings reach the dialogs through the hive, so a test that changes them beforehand has to call
// SaveSettings first.
class SecondaryDialogTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    StartService();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    alvora::ShowMessageBoxesOffscreen(true);
    // The device is a member of the fixture, so it has to be taken out again in TearDown before
    // the fixture is destroyed.
    alvora::InstallVibratorDevice(&vibrator_);
    SHInitExtraControls();
    App.Instance = GetModuleHandleW(nullptr);
    SetDefaultSettings();
    // No welcome hint: it would flash the boxes while the test works.
    Settings.AlreadyWelcome = 1;
    // Slot 0 is Monday and 420 is 7:00. SetAllStartsWithTheFirstRowsWeeklyTime relies on this time
    // being different from the other days' default.
    Settings.Weekly[0] = AlarmSlot{1, 420};
    // RunOverMain begins with LoadSettings, which would replace these values if they were only in
    // memory.
    SaveSettings();
  }
  void TearDown() override {
    // The worker is stopped before the recording device is removed, since a pattern still running
    // would go on switching it.
    Alert.Worker.StopAndJoin();
    alvora::InstallVibratorDevice(nullptr);
    alvora::ShowMessageBoxesOffscreen(false);
    RoleWorld::TearDown();
  }

  // The main dialog as the interactive role runs it, with the steps; the steps that open a
  // secondary dialog run the rest inside its loop.
  void RunOverMain(std::vector<Step> steps) {
    // Appended last, so it runs once the secondary dialogs have ended and the main dialog's own
    // loop is the innermost again. Without it RunMainDialog would not return and RunSteps would
    // wait in its body.
    steps.push_back(Do("end the main dialog", [] { EndDialog(App.MainWindow, 0); }));
    RunSteps(std::move(steps), [] {
      // Same order as a real run: the settings are loaded before the main dialog opens and saved
      // after it has ended. A test can therefore tell what a dialog changed in memory from what
      // reached the hive.
      LoadSettings();
      RegisterWithSystem(GetModuleHandleW(nullptr));
      RunMainDialog(GetModuleHandleW(nullptr));
      App.MainWindow = nullptr;
      SaveSettings();  // as the role does at its end
    });
  }

  // A step that opens a dialog modally and notes its result when it has ended.
  static Step Open(int number, DLGPROC procedure, INT_PTR* result) {
    // The act does not return until the dialog has ended. RunScript has already moved on to the
    // next step by then, so the following steps run inside the new dialog's loop. The result is
    // written last, so read it after RunOverMain has returned.
    return Do("open " + std::to_string(number), [number, procedure, result] {
      // Holds a place for the dialog's handle, which is not known until the window exists; Shown
      // fills it in. A step that opens a dialog without Open must push this entry itself.
      script.to_end.push_back(nullptr);
      *result = RunSecondaryDialog(number, procedure);
    });
  }
  static Step Shown(const char16_t* caption) {
    return Wait("the dialog", [caption] {
      HWND dialog = DialogCalled(caption);
      // The handle is noted as soon as the window exists, before it is visible, so that a wait
      // that runs out of time can still end the dialog. It overwrites the last entry, so the step
      // before must have pushed one.
      if (dialog) script.to_end.back() = dialog;
      return dialog && IsWindowVisible(dialog);
    });
  }
  // The dialogs are closed by posted messages, which are handled after the posting step has
  // returned. Without this wait the next step could still find the old dialog.
  static Step Gone(const char16_t* caption) {
    return Wait("the dialog gone", [caption] { return DialogCalled(caption) == nullptr; });
  }

  RecordingVibrator vibrator_;
};

// Opened with the defaults: the numbers and no tick; a fourth digit cannot be typed, while a
// value only the registry can hold is shown whole and kept by an OK that does not touch it.
TEST_F(SecondaryDialogTest, OptionsShowTheSettingsAndKeepWhatTheyCannotType) {
  INT_PTR result = 0;
  RunOverMain({Open(IDD_OPTIONS, OptionsDialogProc, &result), Shown(kOptions),
               Do("read and type",
                  [] {
                    HWND d = DialogCalled(kOptions);
                    EXPECT_EQ(EditText(d, IDC_OPTIONS_TIMES), "10");
                    EXPECT_EQ(EditText(d, IDC_OPTIONS_EVERY), "60");
                    EXPECT_EQ(EditText(d, IDC_OPTIONS_SNOOZE), "300");
                    for (int id : {IDC_OPTIONS_SNOOZE_ADJ, IDC_OPTIONS_VIBRA, IDC_OPTIONS_FLIGHT})
                      EXPECT_EQ(IsDlgButtonChecked(d, id), BST_UNCHECKED) << id;
                    // Emptied first, because the keys would otherwise be added to the "60" already
                    // there.
                    SetText(d, IDC_OPTIONS_EVERY, "");
                    Type(GetDlgItem(d, IDC_OPTIONS_EVERY), "1234");
                    EXPECT_EQ(EditText(d, IDC_OPTIONS_EVERY), "123");
                    CheckDlgButton(d, IDC_OPTIONS_FLIGHT, BST_CHECKED);
                    // Posted, so that this step returns before the dialog handles OK and ends.
                    PostMessageW(d, WM_COMMAND, IDOK, 0);
                  }),
               Gone(kOptions)});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Settings.Every, 123);
  EXPECT_EQ(Settings.Flight, 1);
  EXPECT_EQ(Settings.Vibra, 0);

  // Saved at once, because the second run loads its settings from the hive.
  Settings.Times = 1234;
  SaveSettings();
  RunOverMain({Open(IDD_OPTIONS, OptionsDialogProc, &result), Shown(kOptions),
               Do("OK untouched",
                  [] {
                    HWND d = DialogCalled(kOptions);
                    // 1234 is above the 999 that OK accepts for a number the user gives, so the
                    // run ends with IDOK only if a field left untouched is not checked. A failure
                    // to do so would open the warning, and the wait for the dialog to go would run
                    // out.
                    EXPECT_EQ(EditText(d, IDC_OPTIONS_TIMES), "1234");
                    PostMessageW(d, WM_COMMAND, IDOK, 0);
                  }),
               Gone(kOptions)});
  EXPECT_EQ(Settings.Times, 1234);
  // Ticked in the first run, saved at its end and loaded again by the second, so this also covers
  // the way through the hive.
  EXPECT_EQ(Settings.Flight, 1);
}

// OK checks the numbers in order; at the first bad one the focus goes there, the warning is
// shown, the dialog stays and nothing is stored, not even the numbers before it.
TEST_F(SecondaryDialogTest, OptionsValidation) {
  // One set of typed numbers and the settings expected afterwards. For a rejected set these are
  // the defaults 10, 60 and 300, even where one of the typed numbers was good.
  struct Case {
    const char* times;
    const char* every;
    const char* snooze;
    int at_fault;  // 0: accepted
    int16_t times_after, every_after, snooze_after;
  };
  // In the first case both the second and the third number are bad, and the focus must go to the
  // second. Its 5 is valid but Times stays 10, which shows that nothing is stored early. In the
  // last case "007" is read as 7, and 999 and 1 are the two ends of the range.
  const Case cases[] = {
      {"5", "0", "0", IDC_OPTIONS_EVERY, 10, 60, 300},
      {"", "60", "300", IDC_OPTIONS_TIMES, 10, 60, 300},
      {"4", "30", "", IDC_OPTIONS_SNOOZE, 10, 60, 300},
      {"007", "999", "1", 0, 7, 999, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.times) + "/" + c.every + "/" + c.snooze);
    // Each case starts from the defaults again, and they are saved because RunOverMain loads them;
    // otherwise an accepted case would change what the next one expects.
    SetDefaultSettings();
    Settings.AlreadyWelcome = 1;
    Settings.Weekly[0] = AlarmSlot{1, 420};
    SaveSettings();
    INT_PTR result = 0;
    std::string warning;
    int focus_after = 0;
    // The steps hold references to this iteration's variables. That works because RunOverMain runs
    // them all before the iteration ends.
    std::vector<Step> steps{Open(IDD_OPTIONS, OptionsDialogProc, &result), Shown(kOptions),
                            Do("type and OK", [&c] {
                              HWND d = DialogCalled(kOptions);
                              SetText(d, IDC_OPTIONS_TIMES, c.times);
                              SetText(d, IDC_OPTIONS_EVERY, c.every);
                              SetText(d, IDC_OPTIONS_SNOOZE, c.snooze);
                              // The tick is a valid change beside the numbers: it has to be
                              // dropped with them on a rejection (AllowSnoozeAdj stays 0) and
                              // stored with them on OK (1).
                              CheckDlgButton(d, IDC_OPTIONS_SNOOZE_ADJ, BST_CHECKED);
                              PostMessageW(d, WM_COMMAND, IDOK, 0);
                            })};
    if (c.at_fault) {
      steps.push_back(Wait("the warning", [] { return OpenMessageBox() != nullptr; }));
      steps.push_back(Do("close it", [&warning] {
        QMessageBox* box = OpenMessageBox();
        // Title, text and icon number are joined into one string, so a single comparison covers
        // the whole box.
        warning = box->windowTitle().toStdString() + "|" + box->text().toStdString() + "|" +
                  std::to_string(box->icon());
        box->accept();
      }));
      // While the box is open it has the focus, so the field that gets it back can be read only
      // after the box has gone.
      steps.push_back(Wait("focus back", [] { return OpenMessageBox() == nullptr; }));
      steps.push_back(Do("note the focus and cancel", [&focus_after, &c] {
        HWND d = DialogCalled(kOptions);
        // Read before the cancel is posted, while the dialog still exists.
        focus_after = GetDlgCtrlID(GetFocus());
        EXPECT_EQ(EditText(d, IDC_OPTIONS_TIMES), c.times);  // the edits as typed
        EXPECT_EQ(EditText(d, IDC_OPTIONS_SNOOZE), c.snooze);
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
      }));
    }
    steps.push_back(Gone(kOptions));
    RunOverMain(std::move(steps));
    if (c.at_fault) {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_EQ(focus_after, c.at_fault);
      EXPECT_EQ(warning,
                "VUQ:: Alvora|The number must be between 1 and 999. Try again with a number in "
                "that range.|" +
                    std::to_string(QMessageBox::Warning));
      EXPECT_EQ(Settings.AllowSnoozeAdj, 0);
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(Settings.AllowSnoozeAdj, 1);
    }
    EXPECT_EQ(Settings.Times, c.times_after);
    EXPECT_EQ(Settings.Every, c.every_after);
    EXPECT_EQ(Settings.Snooze, c.snooze_after);
  }
}

// Ticking "Use vibration alarm" runs the pattern once; clearing it leaves the run going; ticking
// it again during the first run stops that run and starts the pattern from its beginning. Cancel
// afterwards stores nothing.
TEST_F(SecondaryDialogTest, OptionsDemonstrateTheVibrationPattern) {
  INT_PTR result = 0;
  RunOverMain({Open(IDD_OPTIONS, OptionsDialogProc, &result), Shown(kOptions),
               Do("tick", [] { Click(GetDlgItem(DialogCalled(kOptions), IDC_OPTIONS_VIBRA)); }),
               Wait("the vibrator on", [this] { return vibrator_.Marks() == "1"; }),
               Do("clear and tick again",
                  [this] {
                    HWND box = GetDlgItem(DialogCalled(kOptions), IDC_OPTIONS_VIBRA);
                    Click(box);
                    // Clearing the tick must not cut the run short: an early stop would have added
                    // a '0'. The check depends on both clicks falling within the first on phase.
                    EXPECT_EQ(vibrator_.Marks(), "1");
                    Click(box);  // waits for the first run to end
                  }),
               Wait("the second run to its end",
                    [this] { return Alert.Worker.Handle && vibrator_.Marks().size() >= 6; }),
               Do("cancel", [] { PostMessageW(DialogCalled(kOptions), WM_COMMAND, IDCANCEL, 0); }),
               Gone(kOptions)});
  // Joined before the marks are compared, so that the worker can add nothing more: a seventh mark
  // from a run that went on too long is then in the string and fails the comparison.
  EXPECT_EQ(Alert.Worker.Join(), 1u);
  // The first run cut after its first on phase (on, off), then a whole pattern (on, off, on, off).
  EXPECT_EQ(vibrator_.Marks(), "101010");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Settings.Vibra, 0);

  // Cleared by the click: nothing starts.
  vibrator_.marks.clear();
  RunOverMain({Open(IDD_OPTIONS, OptionsDialogProc, &result), Shown(kOptions),
               Do("tick by the program, clear by a click",
                  [] {
                    HWND box = GetDlgItem(DialogCalled(kOptions), IDC_OPTIONS_VIBRA);
                    // Sets the tick without a click, so the dialog is not told of it and no
                    // pattern starts. The click that follows finds the box ticked and clears it,
                    // which is the case under test.
                    CheckDlgButton(DialogCalled(kOptions), IDC_OPTIONS_VIBRA, BST_CHECKED);
                    Click(box);
                    // Closing by WM_CLOSE gives DIALOG_CLOSED as the result, which sets it apart
                    // from the IDCANCEL of the cancel button.
                    PostMessageW(DialogCalled(kOptions), WM_CLOSE, 0, 0);
                  }),
               Gone(kOptions)});
  EXPECT_EQ(result, DIALOG_CLOSED);
  EXPECT_EQ(vibrator_.Marks(), "");
}

// The edit field starts with the Weekly time of the grid's first row, active or not.
TEST_F(SecondaryDialogTest, SetAllStartsWithTheFirstRowsWeeklyTime) {
  // 0 makes Monday the grid's first row and 6 makes it Sunday.
  for (LONG first : {0, 6}) {
    SCOPED_TRACE(first);
    Settings.Weekly[0].Active = 0;  // Monday's 7:00, off
    std::string shown;
    INT_PTR result = 0;
    // Set from a step, with the main dialog already running and before Set All opens and reads it.
    RunOverMain({Do("the week's start", [first] { App.FirstDayOfWeek = first; }),
                 Open(IDD_SET_ALL, SetAllDialogProc, &result), Shown(kSetAll),
                 Do("read and cancel",
                    [&shown] {
                      HWND d = DialogCalled(kSetAll);
                      shown = EditText(d, IDC_SET_ALL_TIME);
                      // The list has an entry for every half hour: 24 * 2 = 48.
                      EXPECT_EQ(SendDlgItemMessageW(d, IDC_SET_ALL_TIME, CB_GETCOUNT, 0, 0), 48);
                      // The time is shown as text in the edit field, with no list entry chosen,
                      // even though 7:00 is itself one of the half hours.
                      EXPECT_EQ(SendDlgItemMessageW(d, IDC_SET_ALL_TIME, CB_GETCURSEL, 0, 0),
                                CB_ERR);
                      Click(GetDlgItem(d, IDC_SET_ALL_CANCEL));
                    }),
                 Gone(kSetAll)});
    EXPECT_EQ(result, IDCANCEL);
    WCHAR expected[TIME_TEXT_UNITS];
    // 420 is the 7:00 given to Monday in SetUp; 480 is 8:00, the default that Sunday still has.
    // The expected text comes from the program's own formatter, so the test does not depend on how
    // a time is written.
    FormatMinuteOfDay(first == 0 ? 420 : 480, expected);
    const std::u16string u(expected);
    EXPECT_EQ(shown, std::string(u.begin(), u.end()));
  }
}

// What the user gives, and what becomes of the 14 slots, the grid's boxes, the hive and the
// pending notification. A rejected text keeps the dialog open with the focus in the combo box;
// Cancel changes and reschedules nothing.
TEST_F(SecondaryDialogTest, SetAllAppliesOneTimeToEverySlot) {
  // A way of giving the time and its outcome. A minute of -1 covers both a rejected text and a
  // cancel; press tells the two apart, since only the rejected text brings a warning.
  struct Case {
    const char* name;
    int choose;         // list entry chosen, or -1 to type
    const char* typed;  // typed text
    int press;          // IDC_SET_ALL_OK, IDC_SET_ALL_CANCEL or IDOK (Enter)
    int8_t master;      // the master switch
    LONG minute;        // applied to every slot; -1 when nothing may change
  };
  // Entry 13 of the half-hour list is 13 * 30 = 390, which is 6:30. "0645" and "6.45" both give 6
  // * 60 + 45 = 405, and "2130" gives 21 * 60 + 30 = 1290.
  const Case cases[] = {
      {"6:30 from the list", 13, "", IDC_SET_ALL_OK, 1, 390},
      {"0645 typed", -1, "0645", IDC_SET_ALL_OK, 1, 405},
      {"6.45 typed, Enter", -1, "6.45", IDOK, 1, 405},
      {"master switch off", -1, "2130", IDC_SET_ALL_OK, 0, 1290},
      {"empty", -1, "", IDC_SET_ALL_OK, 1, -1},
      {"abc", -1, "abc", IDOK, 1, -1},
      {"cancel after choosing", 13, "", IDC_SET_ALL_CANCEL, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDefaultSettings();
    Settings.AlreadyWelcome = 1;
    Settings.Active = c.master;
    Settings.Weekly[0] = AlarmSlot{1, 420};
    // The starting values are chosen so that each effect can be seen: This Week has one slot on at
    // 7:00 and one off at 16:40 (1000), so Set All must change both the time and the tick, and
    // DoNot holds a time a week ahead that has to be cleared.
    Settings.ThisWeek[0] = AlarmSlot{1, 420};
    Settings.ThisWeek[3] = AlarmSlot{0, 1000};
    Settings.DoNot = SplitAlarmTime(At(TodayNumber() + 7, 420));
    SaveSettings();
    // Gives the service a notification to begin with, so that a rejection or a cancel can be shown
    // to leave it alone. The copy of the settings is taken afterwards, so a change made by the
    // scheduling itself is not held against the dialog.
    ScheduleNextAlarm(nullptr);
    const AlarmSettings before = Settings;
    const AlarmTime pending_before = PendingTime();
    std::string warning;
    int focus_after = 0;
    std::string boxes;
    std::vector<Step> steps{
        Do("the menu's Set All",
           [] {
             // RunSetAll opens the dialog itself, so the entry that Open would push for Shown is
             // added by hand.
             script.to_end.push_back(nullptr);
             RunSetAll();
           }),
        Shown(kSetAll), Do("give the time", [&c] {
          HWND d = DialogCalled(kSetAll);
          // Worked through the Qt widget, so that the dialog learns of the choice or the text as
          // it would from the user.
          auto* combo = qobject_cast<QComboBox*>(alvora::WidgetOf(GetDlgItem(d, IDC_SET_ALL_TIME)));
          if (c.choose >= 0) {
            combo->setCurrentIndex(c.choose);  // as the user picks it
          } else {
            combo->setEditText(QString::fromUtf8(c.typed));
          }
          // Enter arrives as the command IDOK, which is not the id of the dialog's own OK button,
          // so both ways in are covered.
          if (c.press == IDOK) {
            PostMessageW(d, WM_COMMAND, IDOK, 0);
          } else {
            Click(GetDlgItem(d, c.press));
          }
        })};
    // Cancelling after a choice also expects no change but shows no warning; waiting for one would
    // run into the time limit.
    if (c.minute < 0 && c.press != IDC_SET_ALL_CANCEL) {
      steps.push_back(Wait("the warning", [] { return OpenMessageBox() != nullptr; }));
      steps.push_back(Do("close it", [&warning] {
        QMessageBox* box = OpenMessageBox();
        warning = box->windowTitle().toStdString() + "|" + box->text().toStdString() + "|" +
                  std::to_string(box->icon());
        box->accept();
      }));
      steps.push_back(Wait("the box gone", [] { return OpenMessageBox() == nullptr; }));
      steps.push_back(Do("note the focus and cancel", [&focus_after, &c] {
        HWND d = DialogCalled(kSetAll);
        focus_after = GetDlgCtrlID(GetFocus());
        EXPECT_EQ(EditText(d, IDC_SET_ALL_TIME), c.typed);  // as typed
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
      }));
    }
    steps.push_back(Gone(kSetAll));
    DWORD stored_before_end = 0;
    // Runs after Set All has gone but before the main dialog ends, the one moment when the grid
    // can be read and the hive has not yet been saved. Active3 is the slot that started switched
    // off, so its stored value is still 0 here.
    steps.push_back(Do("the grid's boxes and the hive", [&boxes, &stored_before_end] {
      for (int id = IDC_CHECK_FIRST; id <= IDC_CHECK_LAST; ++id)
        boxes += IsDlgButtonChecked(App.MainWindow, id) ? 'x' : '.';
      stored_before_end = StoredDword(u"ThisWeek", u"Active3");
    }));
    RunOverMain(std::move(steps));

    if (c.minute < 0) {
      if (c.press != IDC_SET_ALL_CANCEL) {
        EXPECT_EQ(focus_after, IDC_SET_ALL_TIME);
        EXPECT_EQ(warning,
                  "VUQ:: Alvora|Invalid time format. Try again with a correct time "
                  "value.|" +
                      std::to_string(QMessageBox::Warning));
      }
      // Both sides are compared as whole settings, so a change to something other than the alarm
      // slots is found too.
      EXPECT_TRUE(SameSettings(Settings, before)) << "a setting changed";
      EXPECT_EQ(PendingTime(), pending_before);
      continue;
    }
    // The slots are switched on and set whatever the master switch says; with the master off it is
    // the grid alone that shows them unticked, as the check of the boxes below expects.
    for (int day = 0; day < 7; ++day) {
      EXPECT_EQ(Settings.Weekly[day].Active, 1) << day;
      EXPECT_EQ(Settings.Weekly[day].Minute, c.minute) << day;
      EXPECT_EQ(Settings.ThisWeek[day].Active, 1) << day;
      EXPECT_EQ(Settings.ThisWeek[day].Minute, c.minute) << day;
    }
    EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 0u);
    EXPECT_EQ(boxes, c.master ? std::string(14, 'x') : std::string(14, '.'));
    // Not saved by Set All itself: the hive has the new slots once the role saves at its end.
    EXPECT_EQ(stored_before_end, 0u);
    // The same value once RunOverMain has saved at its end: together with the 0 before it, this
    // shows which of the two stored the slots.
    EXPECT_EQ(StoredDword(u"ThisWeek", u"Active3"), 1u);
    if (c.master) {
      // The next alarm is today if its minute is still to come and otherwise tomorrow. At 8:00
      // (480) a time of 6:30 (390) gives tomorrow; a time equal to the present minute also counts
      // as passed.
      const uint64_t day = TodayNumber() + (MinuteNow() < c.minute ? 0 : 1);
      EXPECT_EQ(PendingTime(), At(day, c.minute));
      size_t pending = 0;
      // Lines that begin with "event" and a tab are left out of the count. Exactly one other line
      // must remain, so the notification scheduled before the dialog was replaced and not joined
      // by a second.
      for (const std::string& line : ServiceList())
        if (line.rfind("event\t", 0) != 0) ++pending;
      EXPECT_EQ(pending, 1u);
    }
  }
}

// The control's rectangle in the dialog's client coordinates. It is mapped from the screen as two
// points, so that positions taken before and after a resize can be compared even if the dialog
// itself has moved.
RECT ControlRect(HWND dialog, int id) {
  RECT rect{};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The header (maker, logo, product) and the icon are centred in the dialog, from the main
// window's menu and again after the screen was resized; the other controls stay in place.
// Escape does not close the dialog, its OK does.
TEST_F(SecondaryDialogTest, AboutCentresItsHeaderAfterAResize) {
  // Maker, logo and product are treated as one row from the maker's left edge to the product's
  // right edge, and the icon is centred by itself. The half widths are rounded down by integer
  // division, and the positions are compared exactly, so the layout has to round in the same way.
  // Returns the client width for the comparison after the resize.
  auto expect_centred = [](HWND d) {
    RECT client{};
    GetClientRect(d, &client);
    const int c = client.right / 2;
    const RECT icon = ControlRect(d, IDC_ABOUT_ICON), maker = ControlRect(d, IDC_ABOUT_MAKER),
               product = ControlRect(d, IDC_ABOUT_PRODUCT);
    EXPECT_EQ(icon.left, c - (icon.right - icon.left) / 2);
    EXPECT_EQ(maker.left, c - (product.right - maker.left) / 2);
    return client.right;
  };
  int width_before = 0;
  RECT version_before{}, logo_before{};
  RunOverMain({Do("the menu's About",
                  [] {
                    script.to_end.push_back(nullptr);
                    // Sent and not posted: the call returns when About has ended, and the steps
                    // after it run inside that dialog.
                    SendMessageW(App.MainWindow, WM_COMMAND, CMD_ABOUT, 0);
                  }),
               Shown(u"About"),
               Do("centred, then a wider screen",
                  [&] {
                    HWND d = DialogCalled(u"About");
                    width_before = expect_centred(d);
                    version_before = ControlRect(d, IDC_ABOUT_VERSION);
                    logo_before = ControlRect(d, IDC_ABOUT_LOGO);
                    QWidget* screen = alvora::WidgetOf(App.MainWindow)->window();
                    screen->resize(screen->width() + 90, screen->height());
                  }),
               Wait("the dialog wider",
                    [&width_before] {
                      // Waits until the dialog has taken up the new width, because measuring
                      // straight after the resize could still give the old layout.
                      RECT client{};
                      GetClientRect(DialogCalled(u"About"), &client);
                      return client.right != width_before;
                    }),
               Do("centred again; Escape",
                  [&] {
                    HWND d = DialogCalled(u"About");
                    const int width = expect_centred(d);
                    EXPECT_GT(width, width_before);
                    const RECT version = ControlRect(d, IDC_ABOUT_VERSION);
                    EXPECT_EQ(version.left, version_before.left);
                    EXPECT_EQ(version.top, version_before.top);
                    const RECT logo = ControlRect(d, IDC_ABOUT_LOGO);
                    EXPECT_EQ(logo.top, logo_before.top);
                    // The row moves by half of what the dialog gained: 90 more in width puts the
                    // logo 45 further right, while its top stays the same.
                    EXPECT_EQ(
                        logo.left - logo_before.left,
                        (width - width_before) / 2 + ((width - width_before) % 2 != 0 ? 1 : 0))
                        << "moves with the row";
                    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                  }),
               Wait("a while",
                    [] {
                      // Set when the wait is first polled and kept between polls. The 100
                      // milliseconds give the posted IDCANCEL time to be handled; without them the
                      // next step could find the dialog open simply because the message was still
                      // waiting.
                      static auto since = Clock::now();
                      return Clock::now() - since > std::chrono::milliseconds(100);
                    }),
               Do("still open; OK",
                  [] {
                    HWND d = DialogCalled(u"About");
                    // A failed ASSERT leaves only this lambda, so the steps after it still run and
                    // the main dialog is ended.
                    ASSERT_NE(d, nullptr);
                    PostMessageW(d, WM_COMMAND, IDOK, 0);
                  }),
               Gone(u"About")});
}

// The icon and the logo are pictures of the template's statics, loaded from the resources: the
// logo pixel for pixel at its own size, the icon at the control's size from its group.
TEST_F(SecondaryDialogTest, AboutShowsTheIconAndTheLogo) {
  RunOverMain({Do("the menu's About",
                  [] {
                    script.to_end.push_back(nullptr);
                    SendMessageW(App.MainWindow, WM_COMMAND, CMD_ABOUT, 0);
                  }),
               Shown(u"About"),
               Do("the pictures",
                  [] {
                    HWND d = DialogCalled(u"About");
                    HINSTANCE module = GetModuleHandleW(nullptr);
                    HANDLE logo =
                        LoadImageW(module, MAKEINTRESOURCEW(IDB_LOGO), IMAGE_BITMAP, 0, 0, 0);
                    const QImage expected = alvora::BitmapToImage(static_cast<HBITMAP>(logo));
                    DeleteObject(logo);
                    // The loops below read 9 by 9 pixels, so the size has to be certain before
                    // they run.
                    ASSERT_EQ(expected.size(), QSize(9, 9));
                    QWidget* logo_widget = alvora::WidgetOf(GetDlgItem(d, IDC_ABOUT_LOGO));
                    ASSERT_NE(logo_widget, nullptr);
                    QImage shown = logo_widget->grab().toImage();
                    const qreal ratio = shown.devicePixelRatio();
                    int differing = 0;
                    for (int y = 0; y < 9; ++y) {
                      for (int x = 0; x < 9; ++x) {
                        const QColor want = expected.pixelColor(x, y);
                        // A grab on a scaled display has more pixels than the widget has units.
                        // The ratio maps one to the other: at 2, the logo's pixel 4 is read at 8.
                        const QColor got = shown.pixelColor(static_cast<int>(x * ratio),
                                                            static_cast<int>(y * ratio));
                        // rgb() leaves the alpha out, so a difference in transparency alone does
                        // not count.
                        if (want.rgb() != got.rgb()) ++differing;
                      }
                    }
                    EXPECT_EQ(differing, 0) << "the logo as its bitmap has it";

                    QWidget* icon_widget = alvora::WidgetOf(GetDlgItem(d, IDC_ABOUT_ICON));
                    ASSERT_NE(icon_widget, nullptr);
                    const QImage icon = icon_widget->grab().toImage();
                    // The bottom right corner is taken as the background, and pixels that differ
                    // from it count as drawn. The icon has to fill more than a quarter of the
                    // control, which an empty control or a few stray pixels would not.
                    const QColor background = icon.pixelColor(icon.width() - 1, icon.height() - 1);
                    int drawn = 0;
                    for (int y = 0; y < icon.height(); ++y) {
                      for (int x = 0; x < icon.width(); ++x) {
                        if (icon.pixelColor(x, y) != background) ++drawn;
                      }
                    }
                    EXPECT_GT(drawn, icon.width() * icon.height() / 4) << "the icon is drawn";
                    PostMessageW(d, WM_COMMAND, IDOK, 0);
                  }),
               Gone(u"About")});
}

// Opening and closing each dialog many times, painted each time, leaves no drawing object
// behind (the title's font and pen, the About link's font).
// A German desktop: the main window's headings, the Options dialog, its warning and the warning's
// button all come in German, through the program's own procedures.
TEST_F(SecondaryDialogTest, AGermanDesktopSeesGermanTextsThroughout) {
  const char16_t kGermanOptions[] = u"Weckeroptionen";
  std::string headings, label, warning;
  {
    // The German environment lasts until the end of this block. Qt's translations are installed
    // again after the change and once more after the block, so that the tests that follow get the
    // usual language back.
    test_support::LanguageEnvironment german("LANG", "de_DE.UTF-8");
    alvora::InstallQtTranslations();
    RunOverMain({Do("read the headings and open Options",
                    [&headings] {
                      WCHAR text[64];
                      GetDlgItemTextW(App.MainWindow, IDC_HEADING_WEEKLY, text, 64);
                      headings = alvora::ToUtf8(text);
                      GetDlgItemTextW(App.MainWindow, IDC_HEADING_THIS_WEEK, text, 64);
                      // Converted to UTF-8, because the umlauts would not survive EditText's
                      // narrowing.
                      headings += std::string("|") + alvora::ToUtf8(text);
                      script.to_end.push_back(nullptr);
                      SendMessageW(App.MainWindow, WM_COMMAND, CMD_OPTIONS, 0);
                    }),
                 Shown(kGermanOptions),
                 Do("read a label and give OK a bad number",
                    [&label, kGermanOptions] {
                      HWND d = DialogCalled(kGermanOptions);
                      WCHAR text[64];
                      GetWindowTextW(GetDlgItem(d, IDC_OPTIONS_SNOOZE_ADJ), text, 64);
                      label = alvora::ToUtf8(text);
                      if (const char* folder = std::getenv("ALVORA_DIALOG_SHOTS"))
                        alvora::WidgetOf(d)->window()->grab().save(
                            QString("%1/dialog-options-de.png").arg(folder));
                      // 0 is outside 1 to 999, so OK brings up the warning whose German text is
                      // wanted.
                      SetText(d, IDC_OPTIONS_EVERY, "0");
                      PostMessageW(d, WM_COMMAND, IDOK, 0);
                    }),
                 Wait("the warning", [] { return OpenMessageBox() != nullptr; }),
                 Do("read and close it",
                    [&warning] {
                      QMessageBox* box = OpenMessageBox();
                      warning = box->windowTitle().toStdString() + "|" + box->text().toStdString();
                      // The buttons' labels are added to the text, so a button left in another
                      // language fails the same comparison.
                      for (QAbstractButton* button : box->buttons())
                        warning += "|" + button->text().toStdString();
                      box->accept();
                    }),
                 Wait("the warning gone", [] { return OpenMessageBox() == nullptr; }),
                 Do("cancel",
                    [kGermanOptions] {
                      PostMessageW(DialogCalled(kGermanOptions), WM_COMMAND, IDCANCEL, 0);
                    }),
                 Wait("Options gone", [kGermanOptions] { return !DialogCalled(kGermanOptions); })});
  }
  alvora::InstallQtTranslations();
  EXPECT_EQ(headings, "Wöchentlich:|Diese Woche:");
  EXPECT_EQ(label, "Schlummerdauer wählbar");
  EXPECT_EQ(warning,
            "VUQ:: Alvora|Die Zahl muss zwischen 1 und 999 liegen. Versuchen Sie es noch einmal "
            "mit einer Zahl in diesem Bereich.|OK");
}

TEST_F(SecondaryDialogTest, NoDrawingObjectLeftBehind) {
  int live_before = 0;
  // Counted while the main dialog is already open, and again before it ends, so that its own
  // drawing objects are in both numbers and cancel out.
  std::vector<Step> steps{
      Do("count", [&live_before] { live_before = alvora::LiveGdiObjectCount(); })};
  const std::pair<int, const char16_t*> dialogs[] = {
      {CMD_OPTIONS, kOptions}, {CMD_SET_ALL, kSetAll}, {CMD_ABOUT, u"About"}};
  // Five rounds of three dialogs make 15 openings; a dialog that left one object behind each time
  // would raise the count by 5.
  for (int round = 0; round < 5; ++round) {
    for (const auto& [command, caption] : dialogs) {
      // Copied by name into the lambda, because the steps run after this loop has finished and a
      // structured binding cannot be captured directly in C++17.
      steps.push_back(Do("open", [command = command] {
        script.to_end.push_back(nullptr);
        SendMessageW(App.MainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
      }));
      steps.push_back(Shown(caption));
      steps.push_back(Do("paint and close", [caption = caption, round, command = command] {
        HWND d = DialogCalled(caption);
        InvalidateRect(d, nullptr, TRUE);
        // Forces the painting to happen now. Otherwise the dialog could close before it had
        // created the fonts and pens whose release is being tested.
        UpdateWindow(d);
        // ALVORA_DIALOG_SHOTS=<folder> keeps a picture of each dialog, for the documentation.
        if (const char* folder = std::getenv("ALVORA_DIALOG_SHOTS"); folder && round == 0) {
          alvora::WidgetOf(d)->window()->grab().save(QString("%1/dialog-%2.png")
                                                         .arg(folder)
                                                         .arg(command == CMD_OPTIONS   ? "options"
                                                              : command == CMD_SET_ALL ? "set-all"
                                                                                       : "about"));
        }
        PostMessageW(d, WM_CLOSE, 0, 0);
      }));
      steps.push_back(Gone(caption));
    }
  }
  int live_after = 0;
  // Added after the last Gone, so every secondary dialog has closed by the time the objects are
  // counted.
  steps.push_back(Do("count again", [&live_after] { live_after = alvora::LiveGdiObjectCount(); }));
  RunOverMain(std::move(steps));
  EXPECT_EQ(live_after, live_before);
}

}  // namespace
