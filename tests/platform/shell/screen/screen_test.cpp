// SPDX-License-Identifier: GPL-3.0-or-later
// The screen of a full-screen dialog, its navigation bar and soft keys, driven through the real
// widgets and the real modal loop on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cstring>
#include <sstream>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/registry/registry.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/device_pixels.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/platform/shell/screen/screen_harness.h"
#include "tests/support/fresh_process.h"

using namespace screen_test;

namespace {

constexpr DWORD kMainFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN;    // 5
constexpr DWORD kAboutFlags = kMainFlags | SHIDIF_EMPTYMENU;                  // 37
constexpr DWORD kOptionsFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU;  // 36

// A client rectangle starts at 0,0, so its right and bottom are the width and height in device
// pixels.
RECT ClientOf(HWND window) {
  RECT rect{};
  EXPECT_TRUE(GetClientRect(window, &rect));
  return rect;
}

// Screen coordinates, unlike ClientOf, so the edges of the dialog and its bar can be compared with
// each other.
RECT WindowRectOf(HWND window) {
  RECT rect{};
  EXPECT_TRUE(GetWindowRect(window, &rect));
  return rect;
}

SIPINFO SipInfo() {
  SIPINFO info{};
  info.cbSize = 48;  // as the program writes it
  EXPECT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
  return info;
}

// Null when the dialog shows no bar. The handle goes stale once another SHCreateMenuBar replaces
// the bar.
HWND BarOf(HWND dialog) {
  QWidget* bar = MenuBarOf(dialog);
  return bar ? alvora::WindowOf(bar) : nullptr;
}

// Looks the key up afresh on each call, because a new bar brings new buttons and a kept pointer
// would belong to the old one.
QPushButton* Key(HWND dialog, const char* name) {
  QWidget* bar = MenuBarOf(dialog);
  return bar ? bar->findChild<QPushButton*>(name) : nullptr;
}

// Finds "Alarm/Sound..." in a drop-down, as the user walks it.
QAction* FindAction(QMenu* menu, const std::string& path) {
  // With "Alarm/Sound..." the head is "Alarm", and the search goes on in its submenu with
  // "Sound...". Without a slash the head is the whole path and the action itself is the answer.
  std::string head = path.substr(0, path.find('/'));
  for (QAction* action : menu->actions()) {
    // The first action whose text matches decides: if it has no submenu for the rest of the path,
    // the answer is null and later entries are not tried.
    if (action->text().toStdString() != head) continue;
    if (head.size() == path.size()) return action;
    return action->menu() ? FindAction(action->menu(), path.substr(head.size() + 1)) : nullptr;
  }
  return nullptr;
}

std::vector<std::string> MenuTexts(QMenu* menu) {
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) {
    texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  return texts;
}

// Written in the same "WxH" form as the harness's events, so that it can be put straight into an
// expected line.
std::string ClientText(HWND dialog) {
  RECT client = ClientOf(dialog);
  return std::to_string(client.right) + "x" + std::to_string(client.bottom);
}

// Steps, one line each:
//   done | left | right PATH      press the Done button or a soft key, pick PATH from the drop-down
//   bar ID                        SHCreateMenuBar with the menu-bar resource ID
//   donebutton show|hide|cancel   SHDoneButton
//   resize W H                    the user resizes the window (logical pixels)
//   locale                        the desktop's locale changed
//   f1                            F1 on the control that has the focus
//   close                         the desktop's close button
void Step(HWND dialog, const std::string& line) {
  // A failed ASSERT leaves only this function, so a caller that runs several steps has to check
  // HasFatalFailure itself before it goes on.
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  QWidget* frame = FrameOf(dialog);
  ASSERT_NE(frame, nullptr) << line;
  if (verb == "done") {
    auto* done = frame->findChild<QPushButton*>("doneButton");
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->isVisible()) << line;
    done->click();
  } else if (verb == "left" || verb == "right") {
    QPushButton* key = Key(dialog, verb == "left" ? "softKeyLeft" : "softKeyRight");
    ASSERT_NE(key, nullptr) << line;
    ASSERT_TRUE(key->isVisible()) << line;
    std::string path;
    // std::ws drops the blank after the verb and getline takes the rest, blanks included: "right
    // Alarm/Set All..." gives the path "Alarm/Set All...".
    std::getline(words >> std::ws, path);
    if (path.empty()) {
      // A step without a path is for a key that sends its command directly. On a key with a menu,
      // click() would open the drop-down instead.
      ASSERT_EQ(key->menu(), nullptr) << line;
      key->click();
    } else {
      ASSERT_NE(key->menu(), nullptr) << line;
      QAction* action = FindAction(key->menu(), path);
      ASSERT_NE(action, nullptr) << line;
      // Triggering the action picks the entry without opening the popup, which would bring in an
      // event loop of its own.
      action->trigger();
    }
  } else if (verb == "bar") {
    UINT id = 0;
    words >> id;
    SHMENUBARINFO bar{};
    // The host's own record size; other calls in these tests pass 36. Both have to be accepted.
    bar.cbSize = sizeof(bar);
    bar.hwndParent = dialog;
    bar.nToolBarId = id;
    ASSERT_TRUE(SHCreateMenuBar(&bar)) << line;
  } else if (verb == "donebutton") {
    std::string state;
    words >> state;
    // A word other than "show" or "hide" counts as cancel.
    DWORD value = state == "show" ? SHDB_SHOW : state == "hide" ? SHDB_HIDE : SHDB_SHOWCANCEL;
    ASSERT_TRUE(SHDoneButton(dialog, value)) << line;
  } else if (verb == "resize") {
    int width = 0, height = 0;
    words >> width >> height;
    frame->resize(width, height);
  } else if (verb == "locale") {
    // sendEvent delivers before it returns and does not take ownership, so an event on the stack
    // is enough here and for the keys below.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
  } else if (verb == "f1") {
    // The key goes to the widget of the window that has the focus, which decides the control
    // number in the "help" event.
    QWidget* target = alvora::WidgetOf(GetFocus());
    ASSERT_NE(target, nullptr) << line;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
  } else if (verb == "other") {
    // Another window of the desktop comes to the front.
    static QWidget* other = new QWidget(nullptr, Qt::Window);
    other->show();
    // Activation is asynchronous, so the step waits until Qt reports the new active window; "back"
    // does the same for the frame. The dialog hears of the two as "activate 0" and "activate 1".
    other->activateWindow();
    EXPECT_TRUE(PumpUntil([] { return QApplication::activeWindow() == other; })) << line;
  } else if (verb == "back") {
    frame->activateWindow();
    EXPECT_TRUE(PumpUntil([frame] { return QApplication::activeWindow() == frame; })) << line;
  } else if (verb == "close") {
    EXPECT_FALSE(frame->close());  // the dialog decides, and it ends itself
  } else {
    FAIL() << "unknown step " << line;
  }
  // Queued messages are delivered before the next step, so events keep the order of the steps and
  // a client size read now is final.
  Settle();
}

// One row of the sequence test: the bar to start with, the steps to play, the exact events the
// dialog must hear, and the value the modal call must return. Steps are counted from 0.
struct Scenario {
  const char* name;
  UINT bar;
  std::vector<std::string> steps;
  // "{client@N}" stands for the dialog's client size after step N.
  std::vector<std::string> expected;
  INT_PTR result;
};

// googletest finds this by its name and prints the scenario's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class ScreenSequences : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScreenSequences, DialogHearsExactly) {
  const Scenario& scenario = GetParam();
  std::vector<std::string> clients;
  INT_PTR result = RunDialog(IDD_MAIN, nullptr, kMainFlags, scenario.bar, [&](HWND dialog) {
    for (const std::string& step : scenario.steps) {
      Step(dialog, step);
      // Stops once a step has failed or has ended the dialog, as "close" does. Such a step leaves
      // no client size behind, so the list can be shorter than the steps.
      if (::testing::Test::HasFatalFailure() || !IsWindowVisible(dialog)) break;
      clients.push_back(ClientText(dialog));
    }
  });
  std::vector<std::string> expected;
  for (std::string line : scenario.expected) {
    // The placeholders are filled in after the dialog has ended, when the sizes are known. In
    // "size {client@0}" the brace is at 5, the number starts 8 characters later, and stoul stops
    // at the closing brace; the ten characters then give way to the size, say "420x600".
    if (auto at = line.find("{client@"); at != std::string::npos) {
      size_t step = std::stoul(line.substr(at + 8));
      // Guards the lookup below when the run stopped early and the step it names never recorded a
      // size.
      ASSERT_LT(step, clients.size()) << line;
      line.replace(at, line.find('}', at) + 1 - at, clients[step]);
    }
    expected.push_back(line);
  }
  // The lists must be equal, so an extra or repeated message fails as surely as a missing one.
  // Sizes and activations caused by the harness's own ending of the dialog are not recorded.
  EXPECT_EQ(Events(), expected);
  EXPECT_EQ(result, scenario.result);
}

// Commands 1 and 2 are IDOK and IDCANCEL. In the resize row the second step repeats the first size
// and must cause no event, which is why the next pair refers to step 2. In the activation row the
// first "back" finds the frame already in front and must be silent too.
const Scenario kScenarios[] = {
    {"DoneButtonSendsOk", IDR_MENUBAR_ACTIVE, {"done"}, {"command 1"}, 0},
    {"DoneButtonAsCancel", IDR_MENUBAR_ACTIVE, {"donebutton cancel", "done"}, {"command 2"}, 0},
    {"LeftKeyPostsItsCommand", IDR_MENUBAR_ACTIVE, {"left"}, {"command 32786"}, 0},
    {"DropDownAlarmItems",
     IDR_MENUBAR_ACTIVE,
     {"right Alarm/Sound...", "right Alarm/Options...", "right Alarm/Set All..."},
     {"command 32780", "command 32781", "command 32782"},
     0},
    {"DropDownHelpItems",
     IDR_MENUBAR_ACTIVE,
     {"right Help/Help", "right Help/About"},
     {"command 32813", "command 32779"},
     0},
    {"ReplacedBarOffersActivate",
     IDR_MENUBAR_ACTIVE,
     {"bar 106", "left", "bar 102", "left"},
     {"command 32785", "command 32786"},
     0},
    // The dialog has its new size (WM_SIZE) before the reset, and each resize is one reset.
    {"EachResizeIsOneScreenReset",
     IDR_MENUBAR_ACTIVE,
     {"resize 420 640", "resize 420 640", "resize 300 400"},
     {"size {client@0}", "reset {client@0}", "size {client@2}", "reset {client@2}"},
     0},
    {"LocaleChangeIsOneNotice", IDR_MENUBAR_ACTIVE, {"locale"}, {"intl"}, 0},
    {"F1AsksForHelpOnTheFocusedControl", IDR_MENUBAR_ACTIVE, {"f1"}, {"help 1000"}, 0},
    {"AnotherWindowInFrontDeactivates",
     IDR_MENUBAR_ACTIVE,
     {"back", "other", "back"},
     {"activate 0", "activate 1"},
     0},
    // The dialog ends itself on WM_CLOSE; the window it was leaves the front.
    {"DesktopCloseIsTheDialogsChoice", IDR_MENUBAR_ACTIVE, {"close"}, {"close", "activate 0"}, 16},
};

// The generator makes the names part of the test names, so they have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Sequences, ScreenSequences, ::testing::ValuesIn(kScenarios),
                         [](const auto& scenario) { return std::string(scenario.param.name); });

// The main dialog's screen: the navigation bar on top, the dialog below it to the window's bottom
// edge, the soft keys over the dialog's bottom, all in device pixels.
TEST(Screen, MainDialogFillsTheScreenBelowTheNavigationBar) {
  INT_PTR result = RunDialog(IDD_MAIN, nullptr, kMainFlags, IDR_MENUBAR_ACTIVE, [](HWND dialog) {
    QWidget* frame = FrameOf(dialog);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->objectName(), "screenFrame");
    EXPECT_EQ(frame->windowTitle(), "VUQ:: Alvora");
    EXPECT_FALSE(frame->windowIcon().isNull());
    // Wayland's app id, which names the desktop entry as X11's WM_CLASS does.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "app.alvora.alvora");
    EXPECT_EQ(FindWindowW(u"Dialog", u"VUQ:: Alvora"), dialog);
    auto* navigation = frame->findChild<QWidget*>("navigationBar");
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->findChild<QLabel*>("navigationTitle")->text(), "VUQ:: Alvora");
    EXPECT_TRUE(frame->findChild<QPushButton*>("doneButton")->isVisible());

    // Widgets measure in logical pixels and the window calls in device pixels. Converting here
    // lets the checks hold at whatever ratio the test runs.
    qreal ratio = frame->devicePixelRatioF();
    int nav = alvora::ToDevice(navigation->height(), ratio);
    int width = alvora::ToDevice(frame->width(), ratio);
    int height = alvora::ToDevice(frame->height(), ratio);
    EXPECT_GT(nav, 0);
    RECT client = ClientOf(dialog);
    EXPECT_EQ(client.right, width);
    // Only the navigation bar is taken off. In a window 600 high with a navigation bar of 40 the
    // client height is 560, whether or not there are soft keys.
    EXPECT_EQ(client.bottom, height - nav);
    QPoint origin = frame->mapToGlobal(QPoint(0, 0));
    RECT placed = WindowRectOf(dialog);
    EXPECT_EQ(placed.left, alvora::ToDevice(origin.x(), ratio));
    EXPECT_EQ(placed.top, alvora::ToDevice(origin.y(), ratio) + nav);

    SIPINFO sip = SipInfo();
    EXPECT_EQ(sip.fdwFlags, SIPF_OFF);
    EXPECT_EQ(sip.rcVisibleDesktop.left, 0);
    // The rectangle is the whole area below the navigation bar, the same as the dialog's, even
    // though the bar of soft keys covers its lower edge.
    EXPECT_EQ(sip.rcVisibleDesktop.top, nav);
    EXPECT_EQ(sip.rcVisibleDesktop.right, width);
    EXPECT_EQ(sip.rcVisibleDesktop.bottom, height);

    HWND bar = BarOf(dialog);
    ASSERT_NE(bar, nullptr);
    WCHAR name[32] = {};
    GetClassNameW(bar, name, 32);
    EXPECT_EQ(std::u16string(name), u"MenuBar");
    // The bar is a window owned by the dialog and not a child of it, so it has screen coordinates
    // of its own and can lie over the dialog's bottom edge.
    EXPECT_EQ(GetWindow(bar, GW_OWNER), dialog);
    RECT bar_client = ClientOf(bar);
    int bar_height = bar_client.bottom;
    EXPECT_GT(bar_height, 0);
    EXPECT_EQ(bar_client.right, width);
    // Over the dialog's bottom edge: what is left visible is the screen less the bar.
    EXPECT_EQ(WindowRectOf(bar).bottom, placed.bottom);
    EXPECT_EQ(WindowRectOf(bar).top, placed.bottom - bar_height);

    QPushButton* left = Key(dialog, "softKeyLeft");
    QPushButton* right = Key(dialog, "softKeyRight");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->text(), "Deactivate");
    EXPECT_EQ(left->menu(), nullptr);
    EXPECT_EQ(right->text(), "Menu");
    ASSERT_NE(right->menu(), nullptr);
    EXPECT_EQ(MenuTexts(right->menu()), (std::vector<std::string>{"Alarm", "Help"}));
    // A path without a slash yields the top-level action, whose menu() is the submenu to list.
    EXPECT_EQ(MenuTexts(FindAction(right->menu(), "Alarm")->menu()),
              (std::vector<std::string>{"Sound...", "Options...", "-", "Set All..."}));
    EXPECT_EQ(MenuTexts(FindAction(right->menu(), "Help")->menu()),
              (std::vector<std::string>{"Help", "About"}));

    // The master switch's bar takes the place of the first, at the same height.
    SHMENUBARINFO info{};
    info.cbSize = 36;
    info.hwndParent = dialog;
    info.nToolBarId = IDR_MENUBAR_INACTIVE;
    ASSERT_TRUE(SHCreateMenuBar(&info));
    // The old handle has to be dead and not just hidden. From here on `bar`, `left` and `right`
    // belong to the replaced bar and must not be used again except to ask whether the handle still
    // exists.
    EXPECT_NE(info.hwndMB, bar);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(BarOf(dialog), info.hwndMB);
    EXPECT_EQ(ClientOf(info.hwndMB).bottom, bar_height);
    EXPECT_EQ(Key(dialog, "softKeyLeft")->text(), "Activate");
    // Lets whatever the exchange queued run before the bars are counted; each visible one adds 1
    // to the sum.
    Settle();
    int bars = 0;
    for (QWidget* each : frame->findChildren<QWidget*>("menuBar")) bars += each->isVisible();
    EXPECT_EQ(bars, 1);
    // A bar destroyed by the program leaves the screen.
    EXPECT_TRUE(DestroyWindow(info.hwndMB));
    // MenuBarOf then finds no bar, because destroying the current one does not bring an earlier
    // one back.
    Settle();
    EXPECT_EQ(MenuBarOf(dialog), nullptr);
  });
  EXPECT_EQ(result, 0);
  // Looks at the frames only after pending work has run, so one that is closed by a queued event
  // is not taken for a leftover.
  Settle();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(top->objectName() == "screenFrame" && top->isVisible()) << "frame left behind";
  }
}

// A dialog the main dialog opens covers its screen exactly, with the Done button its style or
// flags ask for and the empty bar of SHIDIF_EMPTYMENU.
TEST(Screen, OwnedDialogsCoverTheirOwnersScreen) {
  // Needed before the Options dialog can be created: its template contains the input-panel
  // control, whose window class this call registers.
  ASSERT_TRUE(SHInitExtraControls());
  RunDialog(IDD_MAIN, nullptr, kMainFlags, IDR_MENUBAR_ACTIVE, [](HWND main) {
    // Moves the main window away from its opening size, so that an owned dialog which merely
    // opened at the default size would not pass.
    Step(main, "resize 380 520");
    QWidget* main_frame = FrameOf(main);
    SIPINFO before = SipInfo();
    // The empty bar of an owned dialog must be as high as the main dialog's bar with its two keys.
    int main_bar = ClientOf(BarOf(main)).bottom;
    struct Case {
      WORD id;
      DWORD flags;
      bool done;
    };
    // Options and Set All do not pass SHIDIF_DONEBUTTON, so their Done button has to come from the
    // dialog's style; About asks for it by flag.
    for (Case c : {Case{IDD_ABOUT, kAboutFlags, true}, Case{IDD_OPTIONS, kOptionsFlags, true},
                   Case{IDD_SET_ALL, kOptionsFlags, true}}) {
      SCOPED_TRACE(c.id);
      // Runs inside the steps of the main dialog, with that dialog as owner. The bar id is 0, so
      // the harness creates no bar and the one found below comes from SHIDIF_EMPTYMENU.
      INT_PTR result = RunDialog(c.id, main, c.flags, 0, [&](HWND dialog) {
        QWidget* frame = FrameOf(dialog);
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(frame, main_frame);
        EXPECT_EQ(frame->geometry(), main_frame->geometry());
        EXPECT_EQ(frame->findChild<QPushButton*>("doneButton")->isVisible(), c.done);
        QWidget* bar = MenuBarOf(dialog);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(ClientOf(alvora::WindowOf(bar)).bottom, main_bar);
        // The keys of the empty bar exist as widgets but are not shown.
        EXPECT_FALSE(Key(dialog, "softKeyLeft")->isVisible());
        EXPECT_FALSE(Key(dialog, "softKeyRight")->isVisible());
        SIPINFO now = SipInfo();
        // RECT is four integers of the same size without padding, so comparing the bytes compares
        // the edges.
        EXPECT_EQ(std::memcmp(&now.rcVisibleDesktop, &before.rcVisibleDesktop, sizeof(RECT)), 0);
        Step(dialog, "done");
        // The recording procedure notes the command without ending the dialog, so the same dialog
        // can go on to the hide step.
        EXPECT_EQ(Events(), (std::vector<std::string>{"command 1"}));
        if (c.id == IDD_SET_ALL) {
          Step(dialog, "donebutton hide");
          EXPECT_FALSE(frame->findChild<QPushButton*>("doneButton")->isVisible());
        }
      });
      EXPECT_EQ(result, 0);
    }
  });
}

// The input-panel control of the dialog templates exists only after SHInitExtraControls, and
// then does nothing: a hidden child of its dialog. In a process that has not registered it yet.
TEST(Screen, InputPanelControlComesWithTheExtraControls) {
  // A registered window class stays for the life of the process, so an earlier test's
  // SHInitExtraControls would let the first attempt below succeed.
  if (!test_support::InFreshProcess()) return;
  const void* options = DialogTemplate(IDD_OPTIONS);
  ASSERT_NE(options, nullptr);
  SetLastError(0);
  auto end_at_once = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
    // If the dialog were created after all, it would end at once with 3, so the test would fail on
    // the value and not hang in the modal loop.
    if (message == WM_INITDIALOG) EndDialog(dialog, 3);
    return FALSE;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(options), nullptr,
                                    end_at_once, 0),
            -1);
  // The error names the missing class, which tells this failure from a missing or malformed
  // template.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  ASSERT_TRUE(SHInitExtraControls());
  // Called twice on purpose: registering again must succeed as well.
  ASSERT_TRUE(SHInitExtraControls());
  INT_PTR result = RunDialog(IDD_OPTIONS, nullptr, kOptionsFlags, 0, [](HWND dialog) {
    HWND sip = GetDlgItem(dialog, IDC_SIPPREF);
    ASSERT_NE(sip, nullptr);
    WCHAR name[32] = {};
    GetClassNameW(sip, name, 32);
    EXPECT_EQ(std::u16string(name), u"SIPPREF");
    EXPECT_FALSE(IsWindowVisible(sip));
    // Ended by the steps themselves, so the harness leaves the dialog alone and 7 comes back as
    // the result.
    EndDialog(dialog, 7);
  });
  EXPECT_EQ(result, 7);
}

}  // namespace

namespace {

// Answers 0 when the key or the value is missing or is not a DWORD, so a stored 0 and an absent
// value read the same.
DWORD StoredSize(LPCWSTR name) {
  HKEY key = nullptr;
  DWORD value = 0, type = 0, size = sizeof(value);
  // The key is named after the window's title, here the main dialog's.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Platform\\Shell\\Screen\\VUQ:: Alvora", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return type == REG_DWORD ? value : 0;
}

// The window opens at a size for a desktop, and at the user's own size, maximised or not, the
// next time; the program's own key is left alone.
TEST(Screen, WindowOpensAtTheSizeTheUserLeftIt) {
  QSize first;
  RunDialog(IDD_MAIN, nullptr, kMainFlags, IDR_MENUBAR_ACTIVE, [&](HWND dialog) {
    // Taken before the resize, so it is the size the window opened with; the lower bounds are
    // checked after the dialog has ended.
    first = FrameOf(dialog)->size();
    Step(dialog, "resize 430 590");
  });
  EXPECT_GE(first.width(), 320);
  EXPECT_GE(first.height(), 420);
  // The size is read back once the dialog has gone, in the logical pixels that the resize step
  // used.
  EXPECT_EQ(StoredSize(u"Width"), 430u);
  EXPECT_EQ(StoredSize(u"Height"), 590u);
  EXPECT_EQ(StoredSize(u"Maximized"), 0u);
  HKEY program = nullptr;
  // Keeping the window's size must not create the program's own key, so opening it has to fail
  // with "not found".
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VUQ\\Alvora", 0, KEY_READ, &program),
            ERROR_FILE_NOT_FOUND);

  RunDialog(IDD_MAIN, nullptr, kMainFlags, IDR_MENUBAR_ACTIVE, [](HWND dialog) {
    QWidget* frame = FrameOf(dialog);
    EXPECT_EQ(frame->size(), QSize(430, 590));
    frame->showMaximized();
    // The change of window state may arrive later than the call, so the test waits for it and then
    // settles before it reads the events.
    EXPECT_TRUE(PumpUntil([frame] { return frame->isMaximized(); }));
    Settle();
    // Maximising is a resize like any other.
    EXPECT_EQ(Events(), (std::vector<std::string>{"size " + ClientText(dialog),
                                                  "reset " + ClientText(dialog)}));
  });
  EXPECT_EQ(StoredSize(u"Maximized"), 1u);
  // While maximised the stored width is still the normal one. The last run depends on this: it
  // opens maximised and has to return to 430 x 590.
  EXPECT_EQ(StoredSize(u"Width"), 430u);

  RunDialog(IDD_MAIN, nullptr, kMainFlags, IDR_MENUBAR_ACTIVE, [](HWND dialog) {
    QWidget* frame = FrameOf(dialog);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    // Waits for the size and not just for the state, since the restored geometry can follow in a
    // later event.
    EXPECT_TRUE(PumpUntil([frame] { return frame->size() == QSize(430, 590); }));
  });
  EXPECT_EQ(StoredSize(u"Maximized"), 0u);
}

// What the calls refuse, each with its error.
TEST(ScreenCalls, RefuseWhatTheyDoNotOffer) {
  // No RunDialog here to start the application, so the test does it before it creates windows.
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  WNDCLASSW plain{};
  // An ordinary window class without the dialog procedure, so the refusals come from the calls
  // under test.
  plain.lpfnWndProc = DefWindowProcW;
  plain.lpszClassName = u"ScreenTestPlain";
  ASSERT_NE(RegisterClassW(&plain), 0);
  HWND top = CreateWindowExW(0, u"ScreenTestPlain", u"top", 0, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"ScreenTestPlain", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // These helpers fill in one record each, so that a row of the table differs from an accepted
  // call in the one argument it is about.
  auto init = [](DWORD mask, HWND window, DWORD flags) {
    SHINITDLGINFO info{mask, window, flags};
    return SHInitDialog(&info);
  };
  auto bar = [](DWORD size, HWND parent, DWORD flags, UINT id, int bitmap) {
    SHMENUBARINFO info{};
    info.cbSize = size;
    info.hwndParent = parent;
    info.dwFlags = flags;
    info.nToolBarId = id;
    info.nBmpId = bitmap;
    return SHCreateMenuBar(&info);
  };
  // Of the sizes used below, 40 is too short for the record and 48 is the full one; with 48 the
  // set action is refused for what it asks, not for its size.
  auto sip = [](UINT action, DWORD size) {
    SIPINFO info{};
    info.cbSize = size;
    return SHSipInfo(action, 0, &info, 0);
  };
  const DWORD full = sizeof(SHMENUBARINFO);
  struct Case {
    const char* name;
    // std::function lets lambdas with and without captures share one array.
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"InitNull", [] { return SHInitDialog(nullptr); }, ERROR_INVALID_PARAMETER},
      {"InitNoMask", [&] { return init(0, top, kMainFlags); }, ERROR_INVALID_PARAMETER},
      {"InitSizeDlg", [&] { return init(SHIDIM_FLAGS, top, SHIDIF_SIZEDLG); },
       ERROR_INVALID_PARAMETER},
      {"InitNoMenuBar", [&] { return init(SHIDIM_FLAGS, top, SHIDIF_FULLSCREENNOMENUBAR); },
       ERROR_INVALID_PARAMETER},
      {"InitChild", [&] { return init(SHIDIM_FLAGS, child, kMainFlags); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"InitNoWindow", [&] { return init(SHIDIM_FLAGS, nullptr, kMainFlags); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"DoneUnknownWindow", [&] { return SHDoneButton(child, SHDB_HIDE); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"BarNull", [] { return SHCreateMenuBar(nullptr); }, ERROR_INVALID_PARAMETER},
      {"BarShortRecord", [&] { return bar(20, top, 0, IDR_MENUBAR_ACTIVE, 0); },
       ERROR_INVALID_PARAMETER},
      {"BarBitmap", [&] { return bar(full, top, 0, IDR_MENUBAR_ACTIVE, 130); },
       ERROR_INVALID_PARAMETER},
      {"BarUnknownFlag", [&] { return bar(full, top, 0x100, IDR_MENUBAR_ACTIVE, 0); },
       ERROR_INVALID_PARAMETER},
      {"BarChildParent", [&] { return bar(full, child, 0, IDR_MENUBAR_ACTIVE, 0); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"BarMissingResource", [&] { return bar(full, top, 0, 999, 0); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      // Menu 102 exists, but an RCDATA 140 does not: the bubble's menu is no bar.
      {"BarMenuIsNoBar", [&] { return bar(full, top, 0, IDM_BUBBLE, 0); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"SipShortRecord", [&] { return sip(SPI_GETSIPINFO, 40); }, ERROR_INVALID_PARAMETER},
      {"SipNull", [] { return SHSipInfo(SPI_GETSIPINFO, 0, nullptr, 0); }, ERROR_INVALID_PARAMETER},
      {"SipSetHasNoPanel", [&] { return sip(SPI_SETSIPINFO, 48); }, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A plain top-level window may be set up too, and SHDoneButton takes only its three states.
  EXPECT_TRUE(init(SHIDIM_FLAGS, top, kAboutFlags));
  // The window has been set up by now, so the refusal concerns the value 8 and not an unknown
  // window, as it did for `child` above.
  SetLastError(0);
  EXPECT_FALSE(SHDoneButton(top, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // With the menu's top level as the keys (the bubble's menu: two commands).
  EXPECT_TRUE(bar(full, top, SHCMBF_HMENU, IDM_BUBBLE, 0));
  // Destroying the window takes its child with it, so `child` needs no call of its own; settling
  // then delivers what the destruction queued before the test ends.
  EXPECT_TRUE(DestroyWindow(top));
  Settle();
}

}  // namespace
