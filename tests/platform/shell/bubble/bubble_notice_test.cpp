// SPDX-License-Identifier: GPL-3.0-or-later
// The notices and commands a sink window gets from the bubble, driven through the real widgets.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/window/menu.h"
#include "platform/window/timer.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

using namespace bubble_test;

namespace {

constexpr DWORD kShown = 0xF8;   // pops up, display on, silent, menu, time in the title
constexpr DWORD kToTray = 0xE1;  // straight to the tray, silent, menu, time

QWidget* Bubble() {
  return VisibleWindow("notificationBubble");
}

// Finds "Seconds/5 seconds" in the drop-down of a soft key.
QAction* FindAction(QMenu* menu, const std::string& path) {
  std::string head = path.substr(0, path.find('/'));
  for (QAction* action : menu->actions()) {
    if (action->text().toStdString() != head) continue;
    if (head.size() == path.size()) return action;
    return action->menu() ? FindAction(action->menu(), path.substr(head.size() + 1)) : nullptr;
  }
  return nullptr;
}

// Steps of a scenario, one line each:
//   add ID FLAGS [MENU]   SHNotificationAdd with menu resource MENU (140 when left out)
//   remove ID             SHNotificationRemove
//   left | right [PATH]   click a soft key, or pick PATH from the right key's drop-down
//   escape | closebutton | close    hide the bubble without a command
//   reopen                click the tray presence
struct Runner {
  std::map<DWORD, HMENU> menus;

  void Step(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "add") {
      DWORD id = 0, flags = 0;
      int menu_id = IDM_BUBBLE;
      words >> id >> std::hex >> flags >> std::dec >> menu_id;
      HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(menu_id));
      ASSERT_NE(menu, nullptr);
      SHNOTIFICATIONDATA record = MakeRecord(id, flags, menu);
      ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS) << line;
      // Nothing is delivered from inside the call.
      EXPECT_TRUE(Events().empty() || Events().back() != "show " + std::to_string(id)) << line;
      menus[id] = menu;
    } else if (verb == "remove") {
      DWORD id = 0;
      words >> id;
      ASSERT_EQ(SHNotificationRemove(&kTestClass, id), ERROR_SUCCESS) << line;
    } else if (verb == "left" || verb == "right") {
      ASSERT_NE(Bubble(), nullptr) << line;
      auto* key =
          Bubble()->findChild<QPushButton*>(verb == "left" ? "softKeyLeft" : "softKeyRight");
      ASSERT_NE(key, nullptr) << line;
      std::string path;
      std::getline(words >> std::ws, path);
      if (path.empty()) {
        ASSERT_EQ(key->menu(), nullptr) << line;
        key->click();
      } else {
        ASSERT_NE(key->menu(), nullptr) << line;
        QAction* action = FindAction(key->menu(), path);
        ASSERT_NE(action, nullptr) << line;
        action->trigger();
      }
    } else if (verb == "escape") {
      ASSERT_NE(Bubble(), nullptr) << line;
      // Sent to a soft key: the key ignores Escape and it reaches the bubble as a user's would.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(Bubble()->findChild<QPushButton*>("softKeyLeft"), &press);
    } else if (verb == "closebutton") {
      ASSERT_NE(Bubble(), nullptr) << line;
      Bubble()->findChild<QToolButton*>("bubbleClose")->click();
    } else if (verb == "close") {
      ASSERT_NE(Bubble(), nullptr) << line;
      EXPECT_FALSE(Bubble()->close());
    } else if (verb == "reopen") {
      QWidget* tray = VisibleWindow("notificationTray");
      ASSERT_NE(tray, nullptr) << line;
      tray->findChild<QPushButton*>("trayButton")->click();
    } else {
      FAIL() << "unknown step " << line;
    }
    Settle();
  }
};

struct Scenario {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> expected;
  bool bubble_left_up;  // whether a bubble is on screen at the end
};

class BubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sink();
    Events().clear();
    OnSinkCommand = nullptr;
    OnSinkNotice = nullptr;
  }
  void TearDown() override {
    // Whatever a scenario left behind goes, so the next starts on an empty screen.
    for (DWORD id = 0; id < 16; ++id) SHNotificationRemove(&kTestClass, id);
    Settle();
    OnSinkCommand = nullptr;
    OnSinkNotice = nullptr;
  }
};

class BubbleNotices : public BubbleTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(BubbleNotices, SinkHearsExactly) {
  const Scenario& scenario = GetParam();
  Runner runner;
  for (const std::string& step : scenario.steps) {
    runner.Step(step);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(Events(), scenario.expected);
  EXPECT_EQ(Bubble() != nullptr, scenario.bubble_left_up);
}

const Scenario kScenarios[] = {
    {"AddShows", {"add 1 f8"}, {"show 1"}, true},
    {"RemoveOfShownBubbleDismisses", {"add 1 f8", "remove 1"}, {"show 1", "dismiss 1"}, false},
    {"StraightToTrayIsSilentUntilReopened", {"add 1 e1", "reopen"}, {"show 1"}, true},
    {"RemoveFromTrayDismisses", {"add 1 e1", "remove 1"}, {"dismiss 1"}, false},
    {"LeftKeyCommandThenDismiss",
     {"add 1 f8", "left"},
     {"show 1", "command 32795", "dismiss 1"},
     false},
    {"RightKeyCommandThenDismiss",
     {"add 1 f8", "right"},
     {"show 1", "command 32796", "dismiss 1"},
     false},
    {"DropDownSeconds",
     {"add 1 f8 141", "right Seconds/5 seconds"},
     {"show 1", "command 32797", "dismiss 1"},
     false},
    {"DropDownMinutes",
     {"add 1 f8 141", "right Minutes/45 minutes"},
     {"show 1", "command 32810", "dismiss 1"},
     false},
    {"DropDownDefault",
     {"add 1 f8 141", "right Default"},
     {"show 1", "command 32796", "dismiss 1"},
     false},
    {"EscapeHidesWithoutCommand", {"add 1 f8", "escape"}, {"show 1", "dismiss 1"}, false},
    {"CloseButtonHidesWithoutCommand", {"add 1 f8", "closebutton"}, {"show 1", "dismiss 1"}, false},
    {"DesktopCloseHidesWithoutCommand", {"add 1 f8", "close"}, {"show 1", "dismiss 1"}, false},
    {"ReopenAfterHideShowsAgain",
     {"add 1 f8", "escape", "reopen", "escape", "reopen", "remove 1"},
     {"show 1", "dismiss 1", "show 1", "dismiss 1", "show 1", "dismiss 1"},
     false},
    // A hidden notification that is removed still dismisses once more: the alert counts on that
    // notice to tell its own re-show from a user's hide.
    {"RemoveAfterHideDismissesAgain",
     {"add 1 f8", "escape", "remove 1", "add 2 f8"},
     {"show 1", "dismiss 1", "dismiss 1", "show 2"},
     true},
    {"CommandLeavesNotificationInTray",
     {"add 1 f8", "left", "reopen"},
     {"show 1", "command 32795", "dismiss 1", "show 1"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Sequences, BubbleNotices, ::testing::ValuesIn(kScenarios),
                         [](const auto& scenario) { return std::string(scenario.param.name); });

// The alert's snooze: its command handler removes the bubble and adds the next id straight to
// the tray. The removal's dismissal is the only one; the command adds none of its own.
TEST_F(BubbleTest, CommandHandlerThatReshowsGetsOneDismissal) {
  DWORD current = 1;
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE_SNOOZE));
  OnSinkCommand = [&](UINT command) {
    if (command < CMD_SNOOZE) return;
    EXPECT_EQ(SHNotificationRemove(&kTestClass, current), ERROR_SUCCESS);
    ++current;
    SHNOTIFICATIONDATA record = MakeRecord(current, kToTray, menu);
    EXPECT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  };
  Runner runner;
  SHNOTIFICATIONDATA record = MakeRecord(current, kShown, menu);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();
  runner.Step("right Seconds/10 seconds");
  EXPECT_EQ(Bubble(), nullptr);
  runner.Step("reopen");
  runner.Step("right Default");
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 1", "command 32798", "dismiss 1", "show 2",
                                                "command 32796", "dismiss 2"}));
  EXPECT_EQ(current, 3u);
  EXPECT_NE(VisibleWindow("notificationTray"), nullptr);
}

// The program's own loop: the show notice comes while GetMessageW waits, after the code that
// followed SHNotificationAdd has run.
TEST_F(BubbleTest, ShowNoticeArrivesInTheMessageLoop) {
  SHNOTIFICATIONDATA record = MakeRecord(3, kShown, nullptr);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Events().push_back("after add");
  OnSinkNotice = [](int) { PostQuitMessage(0); };
  UINT_PTR guard = SetTimer(nullptr, 0, 5000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, guard);
  EXPECT_EQ(Events(), (std::vector<std::string>{"after add", "show 3"}));
}

// The program may remove the notification while the user has its drop-down open: the menu goes
// with the bubble, and nothing picked in it afterwards can reach the sink.
TEST_F(BubbleTest, RemovalClosesAnOpenDropDown) {
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE_SNOOZE));
  SHNOTIFICATIONDATA record = MakeRecord(2, kShown, menu);
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  Settle();
  auto* right = Bubble()->findChild<QPushButton*>("softKeyRight");
  bool removed_while_open = false;
  bool guard_fired = false;
  QTimer::singleShot(50, [&] {
    removed_while_open = right->menu()->isVisible();
    SHNotificationRemove(&kTestClass, 2);
  });
  QTimer::singleShot(5000, [&] {
    guard_fired = true;
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  right->showMenu();  // runs until the menu closes
  EXPECT_TRUE(removed_while_open);
  EXPECT_FALSE(guard_fired);
  Settle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 2", "dismiss 2"}));
}

TEST_F(BubbleTest, OnScreenDurationSendsTimeoutDismissal) {
  SHNOTIFICATIONDATA record = MakeRecord(4, kShown, nullptr);
  record.csDuration = 1;
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  EXPECT_TRUE(PumpUntil([] { return Events().size() >= 2; }, 10000));
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 4", "dismiss 4 timeout"}));
  EXPECT_EQ(Bubble(), nullptr);
}

TEST_F(BubbleTest, RefusedCallsSayWhy) {
  HMENU gone = CreateMenu();
  DestroyMenu(gone);
  SHNOTIFICATIONDATA good = MakeRecord(5, kShown, nullptr);
  SHNOTIFICATIONDATA short_record = good;
  short_record.cbStruct = sizeof(SHNOTIFICATIONDATA) - 1;
  SHNOTIFICATIONDATA bad_menu = MakeRecord(6, kShown, gone);
  SHNOTIFICATIONDATA bad_sink = MakeRecord(7, kShown, nullptr);
  bad_sink.hwndSink = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777));
  ASSERT_EQ(SHNotificationAdd(&good), ERROR_SUCCESS);
  struct Case {
    const char* name;
    SHNOTIFICATIONDATA* record;
    LRESULT error;
  } cases[] = {
      {"null record", nullptr, ERROR_INVALID_PARAMETER},
      {"short record", &short_record, ERROR_INVALID_PARAMETER},
      {"same class and id", &good, ERROR_ALREADY_EXISTS},
      {"menu not open", &bad_menu, ERROR_INVALID_MENU_HANDLE},
      {"sink not a window", &bad_sink, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(SHNotificationAdd(c.record), c.error) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.name;
  }
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SHNotificationRemove(&kTestClass, 99), ERROR_NOT_FOUND);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(SHNotificationRemove(nullptr, 5), ERROR_INVALID_PARAMETER);
  // Another class with the same id is another notification.
  SHNOTIFICATIONDATA other = MakeRecord(5, kToTray, nullptr);
  other.clsid.Data1 ^= 1;
  EXPECT_EQ(SHNotificationAdd(&other), ERROR_SUCCESS);
  EXPECT_EQ(SHNotificationRemove(&other.clsid, 5), ERROR_SUCCESS);
  Settle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 5", "dismiss 5"}));
}

}  // namespace
