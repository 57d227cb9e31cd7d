// SPDX-License-Identifier: GPL-3.0-or-later
// List boxes and the drop-down list, driven through their real widgets: the sorted order and the
// item data that must follow its item, the answers at the edges of the list, the owner-drawn
// list's measuring and drawing notices in order, what it draws where, and the drop-down list's
// choice.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/list_items.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

// These ids turn up as numbers in the recorded notices: 21 is the owner-drawn list in the expected
// lines and 23 the drop-down list.
constexpr int kList = 21, kOther = 22, kCombo = 23;
constexpr int kItemHeight = 18;
// A COLORREF keeps red in its lowest byte, so this is red 0x60, green 0x40 and blue 0x20. Colour
// takes it apart before it is compared with a Qt pixel.
constexpr COLORREF kBack = 0x00204060;      // the parent's brush for the list
constexpr COLORREF kChosen = 0x00990033;    // what the parent draws a selected item in
constexpr COLORREF kUnchosen = 0x0099CCFF;  // ... and an unselected one
// LBS_HASSTRINGS makes the list keep the texts even though the parent draws the items, so it can
// sort by itself and answer LB_GETTEXT.
constexpr DWORD kSoundListStyle =
    LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP;

// What the parent was told, one line for each message and in the order it came. ParentProc
// appends, Take empties it, and the order is part of what the tests compare.
std::vector<std::string> notices;
HBRUSH back_brush = nullptr;

QColor Colour(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Turns a drawing request into a line such as "draw 3 select +selected". The action is compared as
// a whole, so a request that combines several shows as a question mark and matches no expected
// line.
std::string Describe(const DRAWITEMSTRUCT& item) {
  std::string action = item.itemAction == ODA_DRAWENTIRE ? "entire"
                       : item.itemAction == ODA_FOCUS    ? "focus"
                       : item.itemAction == ODA_SELECT   ? "select"
                                                         : "?";
  std::string line = "draw " + std::to_string(item.itemID) + " " + action;
  if (item.itemState & ODS_FOCUS) line += " +focus";
  if (item.itemState & ODS_SELECTED) line += " +selected";
  if (item.itemState & ODS_DISABLED) line += " +disabled";
  return line;
}

void Fill(HDC dc, RECT rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

COLORREF item_background = CLR_INVALID;  // of the last item's context, as its owner got it

// Plays the program that owns the list: it supplies the brush and the height, draws the items and
// writes down each request. The checks in here run on every message, so a wrong rectangle or item
// data fails whichever test caused it.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(back_brush);
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      notices.push_back("measure " + std::to_string(measure->CtlID) + " type " +
                        std::to_string(measure->CtlType) + " item " +
                        std::to_string(measure->itemID));
      EXPECT_EQ(measure->CtlID, static_cast<UINT>(wParam));
      EXPECT_GT(measure->itemHeight, 0u);  // a line of the font until the parent says otherwise
      measure->itemHeight = kItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      notices.push_back(Describe(*item));
      // Read before anything is drawn, so it is the background colour the list itself put into the
      // context.
      item_background = GetBkColor(item->hDC);
      EXPECT_EQ(item->CtlType, static_cast<UINT>(ODT_LISTBOX));
      EXPECT_EQ(item->hwndItem, GetDlgItem(window, static_cast<int>(wParam)));
      const int index = static_cast<int>(item->itemID);
      const auto top = static_cast<int>(SendMessageW(item->hwndItem, LB_GETTOPINDEX, 0, 0));
      // The rectangle is relative to the view and not to the whole list: with item 3 at the top,
      // item 4 starts at 18.
      EXPECT_EQ(item->rcItem.top, (index - top) * kItemHeight);
      EXPECT_EQ(item->rcItem.bottom - item->rcItem.top, kItemHeight);
      EXPECT_EQ(static_cast<LRESULT>(item->itemData),
                SendMessageW(item->hwndItem, LB_GETITEMDATA, item->itemID, 0));
      // A change of focus alone paints nothing here. The other actions fill the item in a colour
      // that tells selected from unselected, which the clipping test reads back from the pixels.
      if (item->itemAction != ODA_FOCUS) {
        // Reaching 6 pixels past the item: the list must clip it away.
        RECT over = item->rcItem;
        over.bottom += 6;
        Fill(item->hDC, over, (item->itemState & ODS_SELECTED) ? kChosen : kUnchosen);
      }
      return TRUE;
    }
    case WM_COMMAND:
      notices.push_back("command " + std::to_string(LOWORD(wParam)) + " " +
                        std::to_string(HIWORD(wParam)));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Handles events until the condition holds, and gives up after two seconds with false, so a window
// that never appears fails the test instead of blocking it.
bool PumpUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 2000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Several rounds, because handling one event may post another, such as a repaint after a change.
void Pump() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Lets pending drawing happen first, then hands over the lines and leaves the record empty. Each
// call therefore returns only what came since the one before.
std::vector<std::string> Take() {
  Pump();
  std::vector<std::string> taken;
  taken.swap(notices);
  return taken;
}

LRESULT Send(HWND list, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(list, message, wParam, lParam);
}
LRESULT Add(HWND list, const char16_t* text) {
  return Send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
// The length comes without the terminator, which LB_GETTEXT writes into the place the string keeps
// for its own. The index must exist: an LB_ERR taken as a length would ask for an enormous string.
std::u16string TextOf(HWND list, int index) {
  std::u16string text(static_cast<size_t>(Send(list, LB_GETTEXTLEN, index)), u'\0');
  Send(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  return text;
}

class ListBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ListParent";
    RegisterClassW(&wc);
    back_brush = CreateSolidBrush(kBack);
  }

  // The parent is made but not shown, so a test can create and fill its list before any drawing
  // and call ShowParent when it wants the first paint.
  void SetUp() override {
    notices.clear();
    parent_ = CreateWindowExW(0, u"ListParent", u"Sound", WS_OVERLAPPED, 30, 30, 320, 240, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // A second control that can take the focus, so a test can make the list lose it.
    other_ = Child(WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, kOther, 200, 10, 60, 20);
  }
  void TearDown() override { DestroyWindow(parent_); }

  HWND Child(LPCWSTR class_name, DWORD style, int id, int x, int y, int cx, int cy) {
    return CreateWindowExW(0, class_name, u"", style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  void ShowParent() {
    ShowWindow(parent_, SW_SHOW);
    ASSERT_TRUE(PumpUntil([this] { return alvora::WidgetOf(parent_)->isVisible(); }));
    Pump();
  }

  HWND parent_ = nullptr;
  HWND other_ = nullptr;
};

// The plain and the owner-drawn list keep the same order and answer the same.
class BothKinds : public ListBoxTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(BothKinds, SortedTextsGroupByKeyThenPrefixAndTheDataFollowsItsItem) {
  HWND list = Child(WC_LISTBOXW, GetParam(), kList, 10, 10, 150, 90);
  // In the order a scan would add them, each with a data word of its own.
  const std::vector<std::u16string> added = {
      u"W0003\\Windows\\alarm1.wav",
      u"W0003\\Windows\\",
      u"M0001\\My Documents\\b.wav",
      u"R0004\\Windows\\Rings\\ring.wav",
      u"M0001\\My Documents\\",
      u"M0001\\My Documents\\A.wav",
      u"S0000\\Sounds\\x.wav",
      u"S0005\\Storage Card\\y.wav",
      u"S0000\\Sounds\\",
      u"M0002\\My Documents\\My Music\\c.wav",
      u"W0003\\Windows\\Alarm1.wav",
      u"s0006\\sd\\z.wav",
  };
  for (size_t i = 0; i < added.size(); ++i) {
    const LRESULT at = Add(list, added[i].c_str());
    ASSERT_GE(at, 0);
    EXPECT_EQ(TextOf(list, static_cast<int>(at)), added[i]);  // the answer is where it went
    EXPECT_EQ(Send(list, LB_GETITEMDATA, at), 0);             // a new item carries 0
    Send(list, LB_SETITEMDATA, at, static_cast<LPARAM>(100 + i));
  }
  const std::vector<std::u16string> expected = {
      u"M0001\\My Documents\\",
      u"M0001\\My Documents\\A.wav",
      u"M0001\\My Documents\\b.wav",
      u"M0002\\My Documents\\My Music\\c.wav",
      u"R0004\\Windows\\Rings\\ring.wav",
      u"S0000\\Sounds\\",
      u"S0000\\Sounds\\x.wav",
      u"S0005\\Storage Card\\y.wav",
      u"s0006\\sd\\z.wav",  // the key letter without regard to case
      u"W0003\\Windows\\",
      u"W0003\\Windows\\alarm1.wav",
      u"W0003\\Windows\\Alarm1.wav",  // equal but for case: after the one already there
  };
  ASSERT_EQ(Send(list, LB_GETCOUNT), static_cast<LRESULT>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const int index = static_cast<int>(i);
    EXPECT_EQ(TextOf(list, index), expected[i]) << i;
    const size_t first = std::find(added.begin(), added.end(), expected[i]) - added.begin();
    EXPECT_EQ(Send(list, LB_GETITEMDATA, index), static_cast<LRESULT>(100 + first)) << i;
  }

  // A long list filled in a scrambled order, then thinned out: every answer is where the item
  // went, its data follows it, and the choice follows its item, as in a model of the list.
  Send(list, LB_RESETCONTENT);
  Send(list, LB_INITSTORAGE, 32, 32 * 32);
  struct Kept {
    QString text;
    LPARAM data;
  };
  std::vector<Kept> model;
  const auto sorts_after = [](const QString& text, const Kept& kept) {
    return QString::compare(text, kept.text, Qt::CaseInsensitive) < 0;
  };
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    const int key = (i * 7919) % count;
    const QString text = QStringLiteral("F") + QString::number(key % 37).rightJustified(4, '0') +
                         (key % 2 ? QStringLiteral("\\N") : QStringLiteral("\\n")) +
                         QString::number(key % 1000);
    const std::u16string units = text.toStdU16String();
    const LRESULT at = Add(list, units.c_str());
    const auto place = std::upper_bound(model.begin(), model.end(), text, sorts_after);
    ASSERT_EQ(at, place - model.begin()) << i;
    model.insert(place, Kept{text, 1000 + key});
    ASSERT_EQ(Send(list, LB_SETITEMDATA, at, 1000 + key), 0);
    if (i == count / 2) Send(list, LB_SETCURSEL, at);
  }
  ASSERT_EQ(Send(list, LB_GETCOUNT), count);
  const LRESULT chosen = Send(list, LB_GETCURSEL);
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(Send(list, LB_GETITEMDATA, chosen), 1000 + (count / 2 * 7919) % count);
  // Every other item from the front half goes, so that whole stretches of the list empty.
  for (int index = count / 2; index >= 0; index -= 2) {
    if (index == chosen) continue;
    ASSERT_EQ(Send(list, LB_DELETESTRING, index), static_cast<LRESULT>(model.size()) - 1);
    model.erase(model.begin() + index);
  }
  ASSERT_EQ(Send(list, LB_GETCOUNT), static_cast<LRESULT>(model.size()));
  for (size_t i = 0; i < model.size(); ++i) {
    const int index = static_cast<int>(i);
    ASSERT_EQ(QString::fromStdU16String(TextOf(list, index)), model[i].text) << i;
    ASSERT_EQ(Send(list, LB_GETITEMDATA, index), model[i].data) << i;
  }
  const LRESULT still = Send(list, LB_GETCURSEL);
  ASSERT_GE(still, 0);
  EXPECT_EQ(Send(list, LB_GETITEMDATA, still), 1000 + (count / 2 * 7919) % count);
  // An item added after the thinning lands among the rest in order.
  const LRESULT last = Add(list, u"F0000\\n0");
  EXPECT_EQ(TextOf(list, static_cast<int>(last)), u"F0000\\n0");
  EXPECT_EQ(Send(list, LB_GETITEMDATA, last), 0);
}

TEST_P(BothKinds, AnswersAtTheEdgesOfTheList) {
  HWND list = Child(WC_LISTBOXW, GetParam(), kList, 10, 10, 150, 90);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  EXPECT_GE(Send(list, LB_INITSTORAGE, 32, 1024), 32);
  Add(list, u"B0001\\b\\");
  Add(list, u"A0000\\a\\");
  Add(list, u"C0002\\c\\");

  // LB_GETTEXT writes the text and its terminator and not one unit more.
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The items sort to A, B, C, so index 1 is the B text with its 8 units. Unit 9 of the buffer is
  // the terminator, and the # after it must survive.
  EXPECT_EQ(Send(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 8);
  EXPECT_EQ(std::u16string(buffer, 9), std::u16string(u"B0001\\b\\") + u'\0');
  EXPECT_EQ(buffer[9], u'#');
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // One step outside at each end. Every message has to refuse and leave the caller's buffer and
  // rectangle as they were.
  for (int outside : {-1, 3}) {
    EXPECT_EQ(Send(list, LB_GETTEXT, outside, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
    EXPECT_EQ(Send(list, LB_GETTEXTLEN, outside), LB_ERR);
    EXPECT_EQ(Send(list, LB_GETITEMDATA, outside), LB_ERR);
    EXPECT_EQ(Send(list, LB_SETITEMDATA, outside, 5), LB_ERR);
    RECT rect{7, 7, 7, 7};
    EXPECT_EQ(Send(list, LB_GETITEMRECT, outside, reinterpret_cast<LPARAM>(&rect)), LB_ERR);
    EXPECT_EQ(rect.left, 7);
  }
  EXPECT_EQ(buffer[0], u'#');

  // The choice: out of range clears it; removing the chosen item leaves none.
  EXPECT_EQ(Send(list, LB_SETCURSEL, 2), 2);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 2);
  // The refusal isn't without effect: it also drops the choice made just before.
  EXPECT_EQ(Send(list, LB_SETCURSEL, 3), LB_ERR);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  Send(list, LB_SETCURSEL, 1);
  Add(list, u"0\\");  // before the choice: the choice moves with its item
  // The new text sorts to the front, so the chosen item moves from 1 to 2. Deleting it leaves
  // three items and no choice, rather than passing the choice to a neighbour.
  EXPECT_EQ(Send(list, LB_GETCURSEL), 2);
  EXPECT_EQ(Send(list, LB_DELETESTRING, 2), 3);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  Send(list, LB_SETCURSEL, 0);
  Send(list, LB_RESETCONTENT);
  EXPECT_EQ(Send(list, LB_GETCOUNT), 0);
  EXPECT_EQ(Send(list, LB_GETCURSEL), LB_ERR);
  // Nothing of this was the user's: no notice.
  Pump();
  // Only commands are ruled out, since the owner-drawn kind has rightly recorded its measuring.
  for (const std::string& line : notices) EXPECT_EQ(line.find("command"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lists, BothKinds,
                         ::testing::Values(LBS_SORT | LBS_NOTIFY | WS_VSCROLL, kSoundListStyle));

// The sorted lists' order is Qt's case-folding order, also where two texts part after a long
// shared beginning, in a letter's case, or inside a character of two units.
TEST(ItemOrder, IsTheFoldingOrderWhereverTheTextsPart) {
  const QString deseret_upper = QString::fromUcs4(U"\U00010400");  // folds to U+10428
  const QString deseret_lower = QString::fromUcs4(U"\U00010428");
  const QString above_lower = QString::fromUcs4(U"\U00010429");
  const std::vector<std::pair<QString, QString>> pairs = {
      {"S0000\\Sounds\\a.wav", "S0000\\Sounds\\B.wav"},
      {"S0000\\Sounds\\A.wav", "s0000\\sounds\\a.wav"},
      {"S0000\\Sounds\\", "S0000\\Sounds\\a.wav"},
      {"S0000\\Sounds\\_", "S0000\\Sounds\\a"},
      {"S0000\\Sounds\\[", "S0000\\Sounds\\a"},
      {"x" + deseret_upper, "x" + deseret_lower},
      {"x" + deseret_upper, "x" + above_lower},
      {"x" + deseret_lower + "a", "x" + deseret_upper + "B"},
      {"", "a"},
      {"abc", "abc"},
  };
  const auto sign = [](int n) { return (n > 0) - (n < 0); };
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(sign(alvora::CompareItemTexts(a, b)),
              sign(QString::compare(a, b, Qt::CaseInsensitive)))
        << a.toStdString() << " / " << b.toStdString();
    EXPECT_EQ(sign(alvora::CompareItemTexts(b, a)),
              sign(QString::compare(b, a, Qt::CaseInsensitive)))
        << b.toStdString() << " / " << a.toStdString();
  }
}

TEST_F(ListBoxTest, TheOwnerDrawnListIsMeasuredOnceAndToldWhatHappenedInOrder) {
  HWND list = Child(WC_LISTBOXW, kSoundListStyle, kList, 10, 10, 150, 5 * kItemHeight);
  EXPECT_EQ(Take(), (std::vector<std::string>{"measure 21 type 2 item 0"}));
  EXPECT_EQ(Send(list, LB_GETITEMHEIGHT), kItemHeight);

  // Filled with the drawing held, as a dialog fills it: nothing is drawn until it is let go,
  // then each visible item once.
  Send(list, WM_SETREDRAW, FALSE);
  for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}) {
    // The index that adding returns goes straight in as the item of the data message, because
    // sorting decides where the text ends up.
    Send(list, LB_SETITEMDATA, Add(list, text), 7);
  }
  ShowParent();
  EXPECT_EQ(Take(), std::vector<std::string>{});
  Send(list, WM_SETREDRAW, TRUE);
  EXPECT_EQ(Take(), (std::vector<std::string>{"draw 0 entire", "draw 1 entire", "draw 2 entire",
                                              "draw 3 entire", "draw 4 entire"}));

  QWidget* widget = alvora::WidgetOf(list);
  auto* area = qobject_cast<QAbstractScrollArea*>(widget);
  ASSERT_NE(area, nullptr);
  // Takes a row of the view and aims at its middle: row 2 is hit at 2 times 18 plus 9, so y is 45.
  // Both press and release are sent, as a real click has them.
  const auto click = [area](int index) {
    const QPointF at(10, index * kItemHeight + kItemHeight / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, area->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(area->viewport(), &event);
    }
  };
  const auto key = [widget](int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };

  // The steps build on each other, so their order can't change: the key moves down from the item
  // clicked before it, and the last steps still show the scrolled view. A move draws the old item
  // first, losing focus and then selection, and the new one after it, gaining them the other way
  // round. Choosing item 7 in a view of five rows makes item 3 the top one, so 3 to 7 are drawn
  // whole.
  const struct {
    const char* what;
    std::function<void()> step;
    std::vector<std::string> told;
  } script[] = {
      {"focus with nothing chosen", [list] { SetFocus(list); }, {}},
      {"a click",
       [&] { click(2); },
       {"draw 2 select +selected", "draw 2 focus +focus +selected", "command 21 1"}},
      {"the same item again", [&] { click(2); }, {}},
      {"down a line",
       [&] { key(::Qt::Key_Down); },
       {"draw 2 focus +selected", "draw 2 select", "draw 3 select +selected",
        "draw 3 focus +focus +selected", "command 21 1"}},
      {"the program's choice is drawn but not told",
       [list] { Send(list, LB_SETCURSEL, 0); },
       {"draw 3 focus +selected", "draw 3 select", "draw 0 select +selected",
        "draw 0 focus +focus +selected"}},
      {"the focus leaves", [this] { SetFocus(other_); }, {"draw 0 focus +selected"}},
      {"a choice out of view scrolls it in, drawn entire",
       [list] { Send(list, LB_SETCURSEL, 7); },
       {"draw 3 entire", "draw 4 entire", "draw 5 entire", "draw 6 entire",
        "draw 7 entire +selected"}},
      {"the program's repaint",
       [list] {
         InvalidateRect(list, nullptr, TRUE);
         UpdateWindow(list);
       },
       {"draw 3 entire", "draw 4 entire", "draw 5 entire", "draw 6 entire",
        "draw 7 entire +selected"}},
      {"no choice",
       [list] { Send(list, LB_SETCURSEL, static_cast<WPARAM>(-1)); },
       {"draw 7 select"}},
      {"disabled",
       [list] { EnableWindow(list, FALSE); },
       {"draw 3 entire +disabled", "draw 4 entire +disabled", "draw 5 entire +disabled",
        "draw 6 entire +disabled", "draw 7 entire +disabled"}},
  };
  for (const auto& s : script) {
    s.step();
    EXPECT_EQ(Take(), s.told) << s.what;
  }
  // Clearing the choice and disabling the list don't scroll it back. With item 3 on top, item 4 is
  // the second row, from 18 to 36.
  EXPECT_EQ(Send(list, LB_GETTOPINDEX), 3);
  RECT rect{};
  ASSERT_EQ(Send(list, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&rect)), LB_OKAY);
  EXPECT_EQ(rect.top, kItemHeight);
  EXPECT_EQ(rect.bottom, 2 * kItemHeight);
  EXPECT_EQ(rect.left, 0);
  // Nothing asked the height again.
  for (const std::string& line : notices) EXPECT_EQ(line.find("measure"), std::string::npos);
}

TEST_F(ListBoxTest, EachItemIsClippedToItsRectangleOnTheParentsBrush) {
  // Room for six rows with only three items, so the lower half shows what the list paints where
  // there is no item.
  HWND list = Child(WC_LISTBOXW, kSoundListStyle, kList, 10, 10, 150, 6 * kItemHeight);
  for (const char16_t* text : {u"a", u"b", u"c"}) Add(list, text);
  ShowParent();
  Send(list, LB_SETCURSEL, 1);
  Take();
  QWidget* viewport = qobject_cast<QAbstractScrollArea*>(alvora::WidgetOf(list))->viewport();
  const QImage image = viewport->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  // Takes y in logical pixels and scales it, because the grabbed picture has the resolution of the
  // device.
  const auto at = [&](int y) { return image.pixelColor(20, static_cast<int>(y * ratio)); };
  EXPECT_EQ(at(0), Colour(kUnchosen));
  // The selected item's drawing reached 6 pixels into the next item: cut at its own edge.
  EXPECT_EQ(at(2 * kItemHeight - 1), Colour(kChosen));
  EXPECT_EQ(at(2 * kItemHeight), Colour(kUnchosen));
  // The last item's drawing reached past it too; below the items is the parent's brush.
  EXPECT_EQ(at(3 * kItemHeight - 1), Colour(kUnchosen));
  // No item is drawn after the last one, so nothing would cover its extra 6 pixels. If the list
  // didn't clip, the unselected colour would show here instead of the brush.
  EXPECT_EQ(at(3 * kItemHeight), Colour(kBack));
  EXPECT_EQ(at(6 * kItemHeight - 1), Colour(kBack));
  // An owner that draws opaque without choosing colours draws on the list's own colour (not a
  // white that would glare on a dark desktop).
  EXPECT_EQ(item_background, kBack);
}

TEST_F(ListBoxTest, TheDropDownListHasNoChoiceUntilOneIsMadeAndTellsOnlyTheUsers) {
  HWND combo =
      Child(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kCombo, 10, 10, 100, 84);
  ShowParent();
  Send(combo, CB_RESETCONTENT);
  for (const char16_t* text : {u"Silent", u"Low", u"Medium", u"High", u"Ascending"}) {
    Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  EXPECT_EQ(Send(combo, CB_GETCOUNT), 5);
  EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR);  // filled, never set
  // The items stay in the order they were added, as the style has no CBS_SORT: index 2 is Medium
  // and Ascending is last at 4.
  EXPECT_EQ(Send(combo, CB_SETCURSEL, 2), 2);
  char16_t text[16] = {};
  Send(combo, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"Medium");
  // A stored value out of range leaves it without a choice.
  EXPECT_EQ(Send(combo, CB_SETCURSEL, 7), CB_ERR);
  EXPECT_EQ(Send(combo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(Take(), std::vector<std::string>{});

  Send(combo, CB_SETCURSEL, 3);
  SetFocus(combo);
  // Drops whatever the change of focus recorded, so the comparison below sees only what the key
  // caused.
  Take();
  QKeyEvent down(QEvent::KeyPress, ::Qt::Key_Down, ::Qt::NoModifier);
  QApplication::sendEvent(alvora::WidgetOf(combo), &down);
  // One step down from 3 gives 4 and exactly one CBN_SELCHANGE, while the choices set by message
  // above told the parent nothing.
  EXPECT_EQ(Take(), (std::vector<std::string>{"command 23 1"}));
  EXPECT_EQ(Send(combo, CB_GETCURSEL), 4);
}

}  // namespace
