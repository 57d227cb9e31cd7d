// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under a person's hands: the built alvora on an X server with a window manager,
// driven with the real keyboard and pointer (XTest through xdotool) in English and German. What
// the user did is read back from the hive once the window has saved, as a login would make it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/desk.h"

namespace {

namespace fs = std::filesystem;

const char* const kMainTitle = "VUQ:: Alvora";
constexpr int kSaveMessage = 32772;  // the window saves what it holds
constexpr int kFriday = 4, kThursday = 3;

// Where the grid lies in a picture of the main window: the lines under the heading and under
// each of the seven rows, and the left edges of the two columns. Found from the black lines the
// grid draws, so it holds at any size the window manager gave the window.
struct Grid {
  std::vector<int> lines;  // 8 y positions
  int weekly_x = 0, this_week_x = 0, right = 0;
  bool ok() const { return lines.size() == 8 && this_week_x > weekly_x; }
  int RowMiddle(int row) const { return (lines[row] + lines[row + 1]) / 2; }
  // A point well inside the time cell of a column, right of its box.
  QPoint Cell(int column, int row) const {
    const int left = column == 0 ? weekly_x : this_week_x;
    const int end = column == 0 ? this_week_x : right;
    return {(left + end) / 2 + 20, RowMiddle(row)};
  }
};

bool IsBlack(QRgb pixel) {
  return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40;
}

Grid FindGrid(const QImage& window) {
  Grid grid;
  const int w = window.width();
  grid.right = w;
  // Row lines run across the This Week column; the band's text is far too short for that.
  for (int y = 0; y < window.height(); ++y) {
    int black = 0;
    for (int x = w * 3 / 5; x < w * 19 / 20; ++x) black += IsBlack(window.pixel(x, y));
    if (black > (w * 19 / 20 - w * 3 / 5) * 9 / 10 &&
        (grid.lines.empty() || y > grid.lines.back() + 3)) {
      grid.lines.push_back(y);
    }
  }
  if (grid.lines.size() != 8) return grid;
  // The column line runs down the whole of a row; the letter column's 32 pixels end at Weekly.
  const int y0 = grid.lines[1] + 2, y1 = grid.lines[2] - 2;
  for (int x = w / 3; x < w * 2 / 3 && !grid.this_week_x; ++x) {
    bool line = true;
    for (int y = y0; y < y1 && line; ++y) line = IsBlack(window.pixel(x, y));
    if (line) grid.this_week_x = x;
  }
  grid.weekly_x = 32;  // the letter column at 96 DPI
  return grid;
}

class FaceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ok());
    desk_ = std::make_unique<x_test::Desk>(world_.root + "/desk");
    if (!desk_->Started()) GTEST_SKIP() << desk_->Missing();
    ASSERT_TRUE(world_.StartService()) << e2e::ReadText(world_.service_log);
    // The desktop's handler for web addresses writes down what it was given.
    recorder_ = world_.root + "/opened";
    const std::string script = world_.root + "/record-opened";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << recorder_ << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(world_.root + "/data/applications");
    std::ofstream(world_.root + "/data/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script << " %u\n";
    std::ofstream(world_.root + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
        << "x-scheme-handler/http=recorder.desktop\ntext/html=recorder.desktop\n";
  }
  void TearDown() override {
    if (window_) window_.reset();
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "LANG", "LC_ALL", "LANGUAGE"}) {
      unsetenv(name);
    }
  }

  // The hive of a user who has set Friday's Weekly alarm at 7:00 and nothing else (with the
  // master switch on, or off).
  bool PrepareFriday(bool active = true) {
    std::ostringstream reg;
    reg << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n\"Active\"=dword:0000000"
        << (active ? 1 : 0) << "\n"
        << "\"AlreadyWelcome\"=dword:00000001\n\n";
    for (const char* column : {"Weekly", "ThisWeek"}) {
      reg << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\" << column << "]\n";
      for (int d = 0; d < 7; ++d) {
        reg << "\"Active" << d << "\"=dword:0000000" << (d == kFriday ? 1 : 0) << "\n"
            << "\"Minute" << d << "\"=dword:000001a4\n";
      }
      reg << "\n";
    }
    std::ofstream(world_.root + "/friday.reg") << reg.str();
    return world_.Run({"alvora-reg", "import", world_.root + "/friday.reg"}) == 0;
  }

  // The window opened as a user starts it, in the test's language, and its grid on the screen.
  bool OpenWindow() {
    const std::string locale = GetParam();
    setenv("LANG", locale.c_str(), 1);
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LANGUAGE", locale.substr(0, 2).c_str(), 1);
    desk_->Enter();
    window_ = world_.Start({"alvora"});
    frame_ = desk_->WaitForWindow(kMainTitle, 15000);
    if (frame_.isEmpty()) return false;

    return e2e::WaitFor(
        [&] {
          grid_ = FindGrid(desk_->Grab().copy(frame_));
          return grid_.ok();
        },
        10000, 50);
  }

  // The display row of a day: English weeks begin on Sunday, German ones on Monday.
  int RowOf(int day) const { return (day - FirstDay() + 7) % 7; }
  int FirstDay() const { return std::string(GetParam()).rfind("en_US", 0) == 0 ? 6 : 0; }
  int DayOfRow(int row) const { return (row + FirstDay()) % 7; }
  // The wheel turned by notches over a point of a cell (positive: towards the user, down).
  bool Wheel(int column, int day, int notches) const {
    const QPoint at = OnScreen(grid_.Cell(column, RowOf(day)));
    std::vector<std::string> args = {"mousemove", std::to_string(at.x()), std::to_string(at.y())};
    for (int i = 0; i < std::abs(notches); ++i) {
      args.insert(args.end(), {"click", notches > 0 ? "5" : "4"});
    }
    return desk_->Xdotool(args);
  }
  bool Exited() {
    int code = 0;
    return window_ && window_->Exited(&code);
  }
  QPoint OnScreen(QPoint in_window) const { return in_window + frame_.topLeft(); }
  bool ClickCell(int column, int day) const {
    const QPoint at = OnScreen(grid_.Cell(column, RowOf(day)));
    return desk_->Click(at.x(), at.y());
  }
  // The editor is open over the cell when its edit field (white) is where the cell was.
  bool EditorOpenAt(int column, int day) const {
    const QPoint at = OnScreen(grid_.Cell(column, RowOf(day)));
    return e2e::WaitFor(
        [&] { return QColor(desk_->Grab().pixel(at.x(), at.y() - 3)) == Qt::white; }, 5000, 20);
  }
  // The highlighted entry of the open list of a cell's editor (below the cell, or above it where
  // the window has no room below), on the screen; empty when none is highlighted.
  QRect HighlightedEntry(int column, int day) const {
    const QPoint cell = OnScreen(grid_.Cell(column, RowOf(day)));
    const QImage screen = desk_->Grab();
    const int x = cell.x() - 30;
    QRect best;
    int top = -1;
    // Below the navigation bar, whose colour is a blue as well.
    for (int y = frame_.top() + grid_.lines[0]; y <= frame_.bottom() + 1; ++y) {
      const QColor c(screen.pixel(x, std::min(y, frame_.bottom())));
      const bool selected =
          y <= frame_.bottom() && c.saturation() > 120 && c.value() > 120 && c.blue() > c.red();
      if (selected && top < 0) top = y;
      if (!selected && top >= 0) {
        if (y - top > best.height()) best = QRect(x, top, 1, y - top);
        top = -1;
      }
    }
    return best.height() >= 8 ? best : QRect();
  }

  // The editor has left the cell (its white field is gone from there).
  bool EditorClosedAt(int column, int day) const {
    const QPoint at = OnScreen(grid_.Cell(column, RowOf(day)));
    return e2e::WaitFor(
        [&] { return QColor(desk_->Grab().pixel(at.x(), at.y() - 3)) != Qt::white; }, 5000, 20);
  }

  // Whether a time cell shows a time: its text is drawn in dark pixels on the row's colour (grey
  // ones, still well apart from the row, while the master switch is off).
  bool CellShowsTime(int column, int day) const {
    const QImage window = desk_->Grab().copy(frame_);
    const int row = RowOf(day);
    const int left = (column == 0 ? grid_.weekly_x : grid_.this_week_x) + 30;
    const int right = (column == 0 ? grid_.this_week_x : grid_.right) - 4;
    int dark = 0;
    for (int y = grid_.lines[row] + 4; y < grid_.lines[row + 1] - 4; ++y) {
      for (int x = left; x < right; ++x) dark += QColor(window.pixel(x, y)).lightness() < 150;
    }
    return dark > 20;
  }

  // What the window holds, through the hive once it has saved it on a background role's request.
  std::map<std::string, uint32_t> Saved() {
    world_.Run({"alvora-wnd", "send", "Dialog", kMainTitle, std::to_string(kSaveMessage)});
    return world_.HiveDwords();
  }
  bool StillOpen() {
    int code = 0;
    return window_ && !window_->Exited(&code);
  }

  e2e::World world_;
  std::unique_ptr<x_test::Desk> desk_;
  std::unique_ptr<e2e::Process> window_;
  QRect frame_;
  Grid grid_;
  std::string recorder_;
};

struct Typed {
  std::string locale_prefix;  // "" for every locale
  std::string before;         // keys pressed before typing ("Escape": the list closes first)
  std::string text;
  int minute;
};

TEST_P(FaceTest, TheTimeEditorKeepsWhatTheUserGivesIt) {
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  const std::string locale = GetParam();
  // Typed into the field while its list is open (or after closing it), then Enter: the text
  // typed is what is read, never what the list's completion would make of it.
  const std::vector<Typed> cases = {
      {"", "", "645", 405},       {"", "", "1", 60},
      {"", "", "2", 120},         {"en", "", "12", 720},
      {"de", "", "12", 720},      {"", "", "7:3", 423},
      {"", "Escape", "545", 345}, {"", "Escape Escape", "", -1},
  };
  for (const Typed& c : cases) {
    if (!c.locale_prefix.empty() && locale.rfind(c.locale_prefix, 0) != 0) continue;
    SCOPED_TRACE("typed '" + c.text + "' after '" + c.before + "'");
    const uint32_t before = Saved()["Weekly\\Minute4"];
    ASSERT_TRUE(ClickCell(0, kFriday));
    ASSERT_TRUE(EditorOpenAt(0, kFriday));
    if (!c.before.empty()) {
      ASSERT_TRUE(desk_->Key(c.before));
    }
    if (!c.text.empty()) {
      ASSERT_TRUE(desk_->Type(c.text));
      ASSERT_TRUE(desk_->Key("Return"));
    }
    auto hive = Saved();
    EXPECT_EQ(hive["Weekly\\Minute4"], c.minute < 0 ? before : static_cast<uint32_t>(c.minute));
    EXPECT_EQ(hive["Weekly\\Active4"], 1u);
    EXPECT_EQ(hive["ThisWeek\\Minute4"], hive["Weekly\\Minute4"]) << "This Week follows";
    ASSERT_TRUE(StillOpen()) << "Enter in the editor ended the program";
  }

  // The arrow closes the list and the editor stays: what is typed next is stored.
  {
    ASSERT_TRUE(ClickCell(0, kFriday));
    ASSERT_TRUE(EditorOpenAt(0, kFriday));
    const QPoint cell = OnScreen(grid_.Cell(0, RowOf(kFriday)));
    // The arrow button sits at the editor's right end, over the cell's.
    const int arrow_x = OnScreen(QPoint(grid_.this_week_x - 12, 0)).x();
    ASSERT_TRUE(desk_->Click(arrow_x, cell.y()));
    ASSERT_TRUE(desk_->Type("550"));
    ASSERT_TRUE(desk_->Key("Return"));
    EXPECT_EQ(Saved()["Weekly\\Minute4"], 350u);
  }

  // A pick from the list: Down chooses the entry after the one shown; a click on an entry makes
  // it the editor's text. Both are stored.
  {
    ASSERT_TRUE(ClickCell(0, kFriday));
    ASSERT_TRUE(EditorOpenAt(0, kFriday));
    ASSERT_TRUE(desk_->Type("8"));  // 8:00, whatever the list highlights
    ASSERT_TRUE(desk_->Key("Down Return"));
    EXPECT_EQ(Saved()["Weekly\\Minute4"], 510u) << "Down from 8:00 is 8:30";

    ASSERT_TRUE(ClickCell(0, kFriday));
    ASSERT_TRUE(EditorOpenAt(0, kFriday));
    ASSERT_TRUE(desk_->Type(locale.rfind("en", 0) == 0 ? "9" : "09"));
    QRect entry;
    ASSERT_TRUE(
        e2e::WaitFor([&] { return !(entry = HighlightedEntry(0, kFriday)).isNull(); }, 5000, 20));
    // The entry above the highlighted 9:00 is 8:30; the typed "9" alone would be 9:00.
    ASSERT_TRUE(desk_->Click(entry.x(), entry.center().y() - entry.height()));
    ASSERT_TRUE(desk_->Key("Return"));
    EXPECT_EQ(Saved()["Weekly\\Minute4"], 510u);
  }

  // Escape backs out of an edit on a slot that is off: it stays off with its time.
  ASSERT_TRUE(ClickCell(0, kThursday));
  ASSERT_TRUE(EditorOpenAt(0, kThursday));
  ASSERT_TRUE(desk_->Type("630"));
  ASSERT_TRUE(desk_->Key("Escape Escape"));
  auto hive = Saved();
  EXPECT_EQ(hive["Weekly\\Active3"], 0u);
  EXPECT_EQ(hive["Weekly\\Minute3"], 420u);
  EXPECT_EQ(hive["ThisWeek\\Active3"], 0u);
  // The focus is back on the cell: Enter opens the editor again rather than end the program.
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(EditorOpenAt(0, kThursday));
  ASSERT_TRUE(desk_->Key("Escape Escape"));
  EXPECT_TRUE(StillOpen());
}

// Every command without a pointer: F10 opens the menu, whose arrow keys and Enter open the dialogs;
// in them Tab reaches the link and OK; the soft keys take the focus with Tab and act on Space or
// Enter.
TEST_P(FaceTest, TheKeyboardReachesEveryCommand) {
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  const bool english = std::string(GetParam()).rfind("en", 0) == 0;
  const std::string set_all = english ? "Set Alarm Time For All Days" : "Weckzeit f.*r alle Tage";
  const std::string about = english ? "About" : "Info";
  const std::string sound = english ? "Alarm Sound" : "Weckton";
  ASSERT_FALSE(CellShowsTime(0, kThursday));

  // Shift+Tab goes back from the first box through OK at the top to the soft keys at the bottom:
  // Menu, then Deactivate, which Space presses.
  ASSERT_TRUE(desk_->Key("shift+Tab shift+Tab shift+Tab space"));
  ASSERT_TRUE(e2e::WaitFor([&] { return Saved()["Active"] == 0; }, 5000)) << "not deactivated";

  // Menu > Alarm > Set All..., and a typed 12 for every day: noon, not what a list would make
  // of it. The cells show the new times as the dialog uncovers them, the switch off as it is.
  ASSERT_TRUE(desk_->Key("F10 Right Down Down Return"));
  ASSERT_FALSE(desk_->WaitForWindow(set_all, 5000).isEmpty()) << "Set All did not open";
  ASSERT_TRUE(desk_->Type("12"));
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(set_all); }, 5000));
  auto hive = Saved();
  for (const std::string column : {"Weekly\\", "ThisWeek\\"}) {
    for (int day = 0; day < 7; ++day) {
      EXPECT_EQ(hive[column + "Minute" + std::to_string(day)], 720u) << column << day;
      EXPECT_EQ(hive[column + "Active" + std::to_string(day)], 1u) << column << day;
    }
  }
  EXPECT_TRUE(e2e::WaitFor([&] { return CellShowsTime(0, kThursday); }, 3000))
      << "the cell kept its earlier drawing";

  // Menu > Help > About; Tab reaches the web address, Enter opens it in the desktop's browser;
  // Tab reaches OK, Enter closes the dialog.
  ASSERT_TRUE(desk_->Key("F10 Down Right Down Return"));
  ASSERT_FALSE(desk_->WaitForWindow(about, 5000).isEmpty()) << "About did not open";
  ASSERT_TRUE(desk_->Key("Tab Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(recorder_); }, 5000)) << "nothing was opened";
  EXPECT_EQ(e2e::ReadText(recorder_), "https://alvora.app\n");
  ASSERT_TRUE(desk_->Key("Tab Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(about); }, 5000));

  // Menu > Alarm > Sound...: in it F10 drops More, whose first entry (Default) asks in a box;
  // Enter there confirms, which ends the dialog too.
  ASSERT_TRUE(desk_->Key("F10 Right Return"));
  ASSERT_FALSE(desk_->WaitForWindow(sound, 5000).isEmpty()) << "Sound did not open";
  ASSERT_TRUE(desk_->Key("F10 Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return desk_->WindowCount(kMainTitle) == 2; }, 5000))
      << "no confirmation of Default";
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(sound); }, 5000));
  ASSERT_TRUE(e2e::WaitFor([&] { return desk_->WindowCount(kMainTitle) == 1; }, 5000));

  // The focus is back on the soft key in Deactivate's place, now Activate: Enter presses it.
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return Saved()["Active"] == 1; }, 5000)) << "not activated";
  EXPECT_TRUE(StillOpen());
}

// Up, Down, Page Up, Page Down and the wheel step from the time the field shows, whatever was
// chosen before: on a fresh start, with the list closed, after a pick in another cell, after
// typing a time that is no entry (to the next half hour that way), and at the ends of the day.
struct Step {
  std::string state;    // what happens before, for the trace
  bool pick_elsewhere;  // first 8:30 is picked from the list in Thursday's cell
  std::string typed;    // typed into Wednesday's field once it is open
  std::string keys;     // then pressed ("" for none)
  int wheel;            // then notches of the wheel over the field (positive: down)
  int minute;           // Wednesday's Weekly minute stored after Enter
};

TEST_P(FaceTest, StepsGoFromTheTimeShown) {
  constexpr int kWednesday = 2;
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  // Wednesday shows 7:00 (420) at every case's start.
  const std::vector<Step> cases = {
      {"fresh, list closed", false, "", "Escape Down", 0, 450},
      {"list open", false, "", "Down", 0, 450},
      {"after a pick elsewhere, list closed", true, "", "Escape Down", 0, 450},
      {"after a pick elsewhere, list open", true, "", "Up", 0, 390},
      {"list closed", false, "", "Escape Up", 0, 390},
      {"twice", false, "", "Escape Down Down", 0, 480},
      {"page down", false, "", "Escape Next", 0, 630},
      {"page up, list open", false, "", "Prior", 0, 210},
      {"typed, no entry", false, "645", "Down", 0, 420},
      {"typed, no entry", false, "645", "Up", 0, 390},
      {"typed, no entry, list closed", false, "645", "Escape Down", 0, 420},
      {"typed entry", false, "1030", "Down", 0, 660},
      {"typed, page down", false, "645", "Next", 0, 600},
      {"at the day's end", false, "2345", "Down", 0, 1425},
      {"at the day's start", false, "0", "Up", 0, 0},
      {"wheel, list closed", false, "", "Escape", 1, 450},
      {"wheel up, list closed", false, "", "Escape", -1, 390},
      {"wheel, list open", false, "", "", 2, 480},
      {"wheel after typing", false, "645", "Escape", -1, 390},
  };
  for (const Step& c : cases) {
    SCOPED_TRACE(c.state + ": typed '" + c.typed + "', keys '" + c.keys + "', wheel " +
                 std::to_string(c.wheel));
    if (c.pick_elsewhere) {
      ASSERT_TRUE(ClickCell(0, kThursday));
      ASSERT_TRUE(EditorOpenAt(0, kThursday));
      ASSERT_TRUE(desk_->Type("8"));
      ASSERT_TRUE(desk_->Key("Down Return"));
      ASSERT_EQ(Saved()["Weekly\\Minute3"], 510u);
    }
    ASSERT_TRUE(ClickCell(0, kWednesday));
    ASSERT_TRUE(EditorOpenAt(0, kWednesday));
    if (!c.typed.empty()) {
      ASSERT_TRUE(desk_->Type(c.typed));
    }
    if (!c.keys.empty()) {
      ASSERT_TRUE(desk_->Key(c.keys));
    }
    if (c.wheel) {
      ASSERT_TRUE(Wheel(0, kWednesday, c.wheel));
    }
    ASSERT_TRUE(desk_->Key("Return"));
    EXPECT_EQ(Saved()["Weekly\\Minute2"], static_cast<uint32_t>(c.minute));
    // Back to 7:00 for the next case.
    ASSERT_TRUE(ClickCell(0, kWednesday));
    ASSERT_TRUE(EditorOpenAt(0, kWednesday));
    ASSERT_TRUE(desk_->Type("7"));
    ASSERT_TRUE(desk_->Key("Return"));
    ASSERT_EQ(Saved()["Weekly\\Minute2"], 420u);
  }
  EXPECT_TRUE(StillOpen());
}

// Set All's field steps the same way: from the 7:00 it shows, and from a typed time.
TEST_P(FaceTest, SetAllStepsFromTheTimeShown) {
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  const bool english = std::string(GetParam()).rfind("en", 0) == 0;
  const std::string set_all = english ? "Set Alarm Time For All Days" : "Weckzeit f.*r alle Tage";
  struct Case {
    std::string typed, keys;
    int minute;  // every slot's, after Enter
  };
  // Each starts from the time the one before set (the grid's first row's Weekly time).
  const std::vector<Case> cases = {
      {"", "Down", 450}, {"", "Up Up", 390}, {"745", "Down", 480}, {"", "Next", 690}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "', keys '" + c.keys + "'");
    ASSERT_TRUE(desk_->Key("F10 Right Down Down Return"));
    ASSERT_FALSE(desk_->WaitForWindow(set_all, 5000).isEmpty()) << "Set All did not open";
    if (!c.typed.empty()) {
      ASSERT_TRUE(desk_->Type(c.typed));
    }
    ASSERT_TRUE(desk_->Key(c.keys + " Return"));
    ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(set_all); }, 5000));
    auto hive = Saved();
    for (const std::string column : {"Weekly\\", "ThisWeek\\"}) {
      for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(hive[column + "Minute" + std::to_string(day)], static_cast<uint32_t>(c.minute))
            << column << day;
      }
    }
  }
}

// Keys that must not end the program, and keys that must do something: Enter on a box toggles
// it; the arrows move through the grid by rows and columns; Tab and Shift+Tab leave the editor to
// the controls beside its cell; a field given the focus from the keyboard has its text selected;
// Escape cancels a dialog from its caption's OK and from its soft key.
TEST_P(FaceTest, KeysDoWhatThePersonMeans) {
  constexpr int kSaturday = 5;
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  const bool english = std::string(GetParam()).rfind("en", 0) == 0;
  const std::string options = english ? "Alarm Options" : "Weckeroptionen";
  const std::string sound = english ? "Alarm Sound" : "Weckton";
  const auto active = [&](const std::string& column, int row) {
    return Saved()[column + "\\Active" + std::to_string(DayOfRow(row))];
  };

  // The focus starts on the first row's Weekly box: Enter ticks it (This Week follows), and
  // clears it again.
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return active("Weekly", 0) == 1; }, 5000)) << "not ticked";
  EXPECT_EQ(active("ThisWeek", 0), 1u);
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return active("Weekly", 0) == 0; }, 5000)) << "not cleared";
  ASSERT_TRUE(StillOpen()) << "Enter on a box ended the program";

  // Down twice: the third row's Weekly box. Right twice: its This Week box (past the cell). Up:
  // the second row's. Left three times: its Weekly box, and no further.
  struct Move {
    std::string keys;
    std::map<std::pair<std::string, int>, uint32_t> after;  // (column, row) -> Active
  };
  const std::vector<Move> moves = {
      {"Down Down space", {{{"Weekly", 2}, 1}, {{"ThisWeek", 2}, 1}, {{"Weekly", 1}, 0}}},
      {"Right Right space", {{{"Weekly", 2}, 1}, {{"ThisWeek", 2}, 0}}},
      {"Up space", {{{"ThisWeek", 1}, 1}, {{"Weekly", 1}, 0}}},
      {"Left Left Left space", {{{"Weekly", 1}, 1}, {{"ThisWeek", 1}, 1}, {{"Weekly", 0}, 0}}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE("keys '" + m.keys + "'");
    ASSERT_TRUE(desk_->Key(m.keys));
    for (const auto& [where, value] : m.after) {
      EXPECT_TRUE(e2e::WaitFor([&] { return active(where.first, where.second) == value; }, 3000))
          << where.first << " row " << where.second << " is not " << value;
    }
  }

  // Tab from the editor goes on to the This Week box of its row, Shift+Tab back to its Weekly
  // box; Space there toggles that box.
  ASSERT_TRUE(ClickCell(0, kThursday));
  ASSERT_TRUE(EditorOpenAt(0, kThursday));
  ASSERT_TRUE(desk_->Type("615"));
  ASSERT_TRUE(desk_->Key("Tab space"));
  auto hive = Saved();
  EXPECT_EQ(hive["Weekly\\Minute3"], 375u);
  EXPECT_EQ(hive["Weekly\\Active3"], 1u);
  EXPECT_EQ(hive["ThisWeek\\Active3"], 0u) << "Space after Tab did not reach This Week's box";
  EXPECT_EQ(hive["Active"], 1u) << "Tab left the grid";

  ASSERT_TRUE(ClickCell(0, kSaturday));
  ASSERT_TRUE(EditorOpenAt(0, kSaturday));
  ASSERT_TRUE(desk_->Type("620"));
  ASSERT_TRUE(desk_->Key("shift+Tab space"));
  hive = Saved();
  EXPECT_EQ(hive["Weekly\\Minute5"], 380u);
  EXPECT_EQ(hive["Weekly\\Active5"], 0u) << "Space after Shift+Tab did not reach the Weekly box";
  EXPECT_EQ(hive["ThisWeek\\Active5"], 0u);

  // Options opens with Repeat's 10 selected: a typed 5 replaces it.
  ASSERT_TRUE(desk_->Key("F10 Right Down Return"));
  ASSERT_FALSE(desk_->WaitForWindow(options, 5000).isEmpty()) << "Options did not open";
  ASSERT_TRUE(desk_->Type("5"));
  ASSERT_TRUE(desk_->Key("Return"));
  ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(options); }, 5000));
  EXPECT_EQ(Saved()["Times"], 5u);

  // Escape with the focus on the caption's OK cancels: a typed 8 is not kept.
  ASSERT_TRUE(desk_->Key("F10 Right Down Return"));
  ASSERT_FALSE(desk_->WaitForWindow(options, 5000).isEmpty()) << "Options did not open";
  ASSERT_TRUE(desk_->Type("8"));
  ASSERT_TRUE(desk_->Key("shift+Tab Escape"));
  EXPECT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(options); }, 5000))
      << "Escape on OK did not cancel";
  EXPECT_EQ(Saved()["Times"], 5u);

  // The same in Sound, from its caption's OK and from its More soft key.
  for (const std::string keys : {"shift+Tab Escape", "shift+Tab shift+Tab Escape"}) {
    SCOPED_TRACE("Sound, " + keys);
    ASSERT_TRUE(desk_->Key("F10 Right Return"));
    ASSERT_FALSE(desk_->WaitForWindow(sound, 5000).isEmpty()) << "Sound did not open";
    ASSERT_TRUE(desk_->Key(keys));
    EXPECT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(sound); }, 5000))
        << "Escape did not cancel";
  }
  EXPECT_TRUE(StillOpen());
}

// Started with the master switch off, the keyboard is on Activate, not on OK; Space on OK does
// not end the program, Enter does.
TEST_P(FaceTest, OnlyADeliberateOkEndsTheProgram) {
  ASSERT_TRUE(PrepareFriday(false));
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  ASSERT_TRUE(desk_->Key("space"));
  ASSERT_TRUE(e2e::WaitFor([&] { return Saved()["Active"] == 1; }, 5000)) << "not activated";
  ASSERT_TRUE(StillOpen()) << "the first Space ended the program";
  // From the soft key (Deactivate now): Menu, then round to OK at the top.
  ASSERT_TRUE(desk_->Key("Tab Tab space"));
  ASSERT_TRUE(desk_->Key("shift+Tab shift+Tab Tab Tab space"));
  EXPECT_EQ(Saved()["Active"], 1u) << "Space reached Deactivate, not OK";
  ASSERT_TRUE(StillOpen()) << "Space on OK ended the program";
  ASSERT_TRUE(desk_->Key("Return"));
  EXPECT_TRUE(e2e::WaitFor([&] { return Exited(); }, 10000)) << "Enter on OK did not end it";
}

// A typed time is stored by a click anywhere outside the editor, before the click does its own
// work with the stored value: the heading band, an empty part of the grid, the navigation bar,
// a box, another cell, the soft keys (Menu's Set All opens with the new time), OK. Typed, the
// list is open: a click outside it closes it and acts as a click outside.
TEST_P(FaceTest, AClickElsewhereStoresTheTypedTime) {
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  const bool english = std::string(GetParam()).rfind("en", 0) == 0;
  const std::string set_all = english ? "Set Alarm Time For All Days" : "Weckzeit f.*r alle Tage";
  const int day = DayOfRow(0);  // the first row's Weekly cell is edited
  const std::string minute = "Weekly\\Minute" + std::to_string(day);
  const int heading_y = grid_.lines[0] - (grid_.lines[1] - grid_.lines[0]) / 3;
  const int bar_y = frame_.height() - 8;  // the soft keys: Deactivate left, Menu right
  struct Click {
    std::string where;
    QPoint at;           // in the window
    std::string keys;    // pressed after the click
    std::string effect;  // what the click must still have done, checked below
  };
  const std::vector<Click> clicks = {
      {"the heading", {grid_.weekly_x + 30, heading_y}, "", "closed"},
      {"the heading band's corner", {8, heading_y}, "", "closed"},
      {"an empty part of the grid", {8, grid_.RowMiddle(3)}, "", "closed"},
      {"the navigation bar", {frame_.width() / 3, 6}, "", "closed"},
      {"another row's box", {grid_.weekly_x + 14, grid_.RowMiddle(3)}, "", "ticked"},
      {"another cell", grid_.Cell(1, 0), "", "opened"},
      {"Deactivate", {20, bar_y}, "", "deactivated"},
      {"Menu", {frame_.width() - 20, bar_y}, "", "menu"},
      {"Menu, then Set All",
       {frame_.width() - 20, bar_y},
       "Down Right Down Down Return",
       "set all"},
      {"OK", {frame_.width() - 20, 6}, "", "ended"},
  };
  int typed = 6 * 60 + 5;
  for (const Click& c : clicks) {
    typed += 5;
    const std::string text = std::to_string(typed / 60) + ":" + std::to_string(typed % 60);
    SCOPED_TRACE("typed " + text + ", then a click on " + c.where);
    const auto before = Saved();
    ASSERT_TRUE(ClickCell(0, day));
    ASSERT_TRUE(EditorOpenAt(0, day));
    ASSERT_TRUE(desk_->Type(text));
    const QPoint at = OnScreen(c.at);
    ASSERT_TRUE(desk_->Click(at.x(), at.y()));
    if (!c.keys.empty()) {
      ASSERT_TRUE(desk_->Key(c.keys));
    }
    if (c.effect == "ended") {
      ASSERT_TRUE(e2e::WaitFor([&] { return Exited(); }, 10000)) << "OK did not end the program";
      EXPECT_EQ(world_.HiveDwords()[minute], static_cast<uint32_t>(typed));
      break;
    }
    if (c.effect == "set all") {
      // Set All shows the first row's Weekly time: the one just stored.
      ASSERT_FALSE(desk_->WaitForWindow(set_all, 5000).isEmpty()) << "Set All did not open";
      ASSERT_TRUE(desk_->Key("Return"));
      ASSERT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(set_all); }, 5000));
      auto hive = Saved();
      for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(hive["ThisWeek\\Minute" + std::to_string(d)], static_cast<uint32_t>(typed)) << d;
      }
      continue;
    }
    // (After Menu, asked while its menu is open: stored before it opened.)
    auto hive = Saved();
    EXPECT_EQ(hive[minute], static_cast<uint32_t>(typed)) << "not stored";
    EXPECT_EQ(hive["Weekly\\Active" + std::to_string(day)], 1u);
    if (c.effect == "closed") {
      EXPECT_TRUE(EditorClosedAt(0, day)) << "the editor stayed open";
    } else if (c.effect == "ticked") {
      const std::string box = "Weekly\\Active" + std::to_string(DayOfRow(3));
      EXPECT_EQ(hive[box], before.at(box) ? 0u : 1u) << "the box did not toggle";
    } else if (c.effect == "opened") {
      EXPECT_TRUE(EditorClosedAt(0, day));
      EXPECT_TRUE(EditorOpenAt(1, day)) << "the other cell's editor did not open";
      ASSERT_TRUE(desk_->Key("Escape Escape"));
      EXPECT_EQ(Saved()["ThisWeek\\Minute" + std::to_string(day)], static_cast<uint32_t>(typed))
          << "This Week follows";
    } else if (c.effect == "menu") {
      ASSERT_TRUE(desk_->Key("Escape"));  // the menu closes; the editor is closed already
      EXPECT_TRUE(EditorClosedAt(0, day));
    } else if (c.effect == "deactivated") {
      EXPECT_EQ(hive["Active"], 0u) << "Deactivate did not act";
      ASSERT_TRUE(desk_->Click(at.x(), at.y()));  // Activate, in its place
      ASSERT_TRUE(e2e::WaitFor([&] { return Saved()["Active"] == 1; }, 5000));
    }
    ASSERT_TRUE(StillOpen());
  }
}

// The open list covers as few other cells as it can: from the second row on it opens above its
// cell, so the next day's cell stays free, and a click on it stores the typed time and opens that
// cell, rather than picking an entry. (The first row's list has no room above.)
TEST_P(FaceTest, TheNextDaysCellIsNotUnderTheList) {
  ASSERT_TRUE(PrepareFriday());
  ASSERT_TRUE(OpenWindow()) << "no grid on the screen";
  for (int column = 0; column < 2; ++column) {
    for (int row = 1; row < 6; ++row) {
      const int day = DayOfRow(row), next = DayOfRow(row + 1);
      const int typed = 5 * 60 + 10 * row + column;
      const std::string text = std::to_string(typed / 60) + ":" + std::to_string(typed % 60);
      SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row) +
                   ": typed " + text + ", then a click on the next day's cell");
      const std::string slot =
          std::string(column == 0 ? "Weekly" : "ThisWeek") + "\\Minute" + std::to_string(day);
      const uint32_t next_before = Saved()[slot.substr(0, slot.size() - 1) + std::to_string(next)];
      ASSERT_TRUE(ClickCell(column, day));
      ASSERT_TRUE(EditorOpenAt(column, day));
      ASSERT_TRUE(desk_->Type(text));
      ASSERT_TRUE(ClickCell(column, next));
      EXPECT_TRUE(EditorOpenAt(column, next)) << "the next day's cell did not open";
      ASSERT_TRUE(desk_->Key("Escape Escape"));
      auto hive = Saved();
      EXPECT_EQ(hive[slot], static_cast<uint32_t>(typed)) << "not stored";
      EXPECT_EQ(hive[slot.substr(0, slot.size() - 1) + std::to_string(next)], next_before)
          << "the next day was changed";
    }
  }
  EXPECT_TRUE(StillOpen());
}

INSTANTIATE_TEST_SUITE_P(Locales, FaceTest, ::testing::Values("en_US.UTF-8", "de_DE.UTF-8"),
                         [](const auto& param_info) {
                           return std::string(param_info.param).substr(0, 2);
                         });

}  // namespace
