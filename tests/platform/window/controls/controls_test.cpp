// SPDX-License-Identifier: GPL-3.0-or-later
// The controls the weekly grid is made of, driven through their real Qt widgets: owner-drawn
// buttons and their drawing notices, the combo box with an edit field and its focus notices, and
// the geometry and repaint calls that lay a control over another.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

constexpr int kCellA = 11, kCellB = 12, kCombo = 13, kCheck = 14;
constexpr COLORREF kRowColour = 0x00FFCC99;  // as the grid's Saturday band
constexpr COLORREF kInk = 0x00990033;

// What the parent was told, one line per notice, in order.
std::vector<std::string> notices;
std::vector<WPARAM> activations;
HBRUSH row_brush = nullptr;

std::string Describe(const DRAWITEMSTRUCT& item) {
  std::string action = item.itemAction == ODA_DRAWENTIRE ? "entire"
                       : item.itemAction == ODA_FOCUS    ? "focus"
                       : item.itemAction == ODA_SELECT   ? "select"
                                                         : "?";
  std::string line = "draw " + std::to_string(item.CtlID) + " " + action;
  if (item.itemState & ODS_FOCUS) line += " +focus";
  if (item.itemState & ODS_SELECTED) line += " +selected";
  if (item.itemState & ODS_DISABLED) line += " +disabled";
  return line;
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(row_brush);
    case WM_ACTIVATE:
      activations.push_back(LOWORD(wParam));
      return 0;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      notices.push_back(Describe(*item));
      EXPECT_EQ(item->CtlType, static_cast<UINT>(ODT_BUTTON));
      EXPECT_EQ(item->hwndItem, GetDlgItem(window, static_cast<int>(wParam)));
      RECT client{};
      GetClientRect(item->hwndItem, &client);
      EXPECT_EQ(item->rcItem.right, client.right);
      EXPECT_EQ(item->rcItem.bottom, client.bottom);
      if (item->itemAction == ODA_DRAWENTIRE) {
        // A mark of the program's own in the top left 3 x 3 device pixels.
        HBRUSH ink = CreateSolidBrush(kInk);
        RECT mark{0, 0, 3, 3};
        FillRect(item->hDC, &mark, ink);
        DeleteObject(ink);
      }
      if (item->itemAction == ODA_FOCUS) DrawFocusRect(item->hDC, &item->rcItem);
      return TRUE;
    }
    case WM_COMMAND: {
      const int code = HIWORD(wParam);
      std::string line = "command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(code);
      notices.push_back(line);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Lets Qt deliver what is pending until the condition holds, at most two seconds.
bool PumpUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 2000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void Pump() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void Press(QWidget* widget, QEvent::Type type) {
  QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent event(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ControlsParent";
    RegisterClassW(&wc);
    row_brush = CreateSolidBrush(kRowColour);
  }

  void SetUp() override {
    notices.clear();
    parent_ = CreateWindowExW(0, u"ControlsParent", u"Grid", WS_OVERLAPPED, 50, 40, 320, 240,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    // The check box first: Qt gives the first control the focus when the window comes up.
    check_ = Child(WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, kCheck, 10, 10, 20, 20);
    cell_a_ = Child(WC_BUTTONW, BS_OWNERDRAW | BS_RIGHT | WS_TABSTOP, kCellA, 40, 10, 100, 20);
    cell_b_ = Child(WC_BUTTONW, BS_OWNERDRAW | BS_RIGHT | WS_TABSTOP, kCellB, 40, 40, 100, 20);
    combo_ = Child(WC_COMBOBOXW, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kCombo, 40, 70, 100, 120);
    ShowWindow(combo_, SW_HIDE);
  }

  void TearDown() override { DestroyWindow(parent_); }

 public:
  HWND Child(LPCWSTR class_name, DWORD style, int id, int x, int y, int cx, int cy) {
    return CreateWindowExW(0, class_name, u"", style | WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  void ShowParent() {
    ShowWindow(parent_, SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return notices.size() >= 2; }));
    Pump();
  }

  // Takes the notices so far.
  static std::vector<std::string> Take(const std::string& about = "") {
    Pump();
    std::vector<std::string> taken;
    for (const std::string& line : notices)
      if (line.find(about) != std::string::npos) taken.push_back(line);
    notices.clear();
    return taken;
  }

  HWND parent_ = nullptr;
  HWND cell_a_ = nullptr;
  HWND cell_b_ = nullptr;
  HWND combo_ = nullptr;
  HWND check_ = nullptr;
};

TEST_F(ControlsTest, OwnerDrawnButtonsAreToldWhatHappenedInOrder) {
  ShowParent();
  std::vector<std::string> shown = Take();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"draw 11 entire", "draw 12 entire"}));

  const struct {
    std::function<void(ControlsTest*)> step;
    std::vector<std::string> told;
  } script[] = {
      {[](ControlsTest* t) { SetFocus(t->cell_a_); }, {"draw 11 focus +focus"}},
      {[](ControlsTest* t) { SetFocus(t->cell_b_); }, {"draw 11 focus", "draw 12 focus +focus"}},
      {[](ControlsTest* t) { Press(alvora::WidgetOf(t->cell_b_), QEvent::MouseButtonPress); },
       {"draw 12 select +focus +selected"}},
      {[](ControlsTest* t) { Press(alvora::WidgetOf(t->cell_b_), QEvent::MouseButtonRelease); },
       {"draw 12 select +focus", "command 12 0"}},
      // The program's own repaints draw it entire, with the state it has now.
      {[](ControlsTest* t) { RedrawWindow(t->cell_b_, nullptr, nullptr, RDW_INVALIDATE); },
       {"draw 12 entire +focus"}},
      {[](ControlsTest* t) {
         InvalidateRect(t->cell_a_, nullptr, FALSE);
         UpdateWindow(t->cell_a_);
       },
       {"draw 11 entire"}},
      {[](ControlsTest* t) { EnableWindow(t->cell_a_, FALSE); }, {"draw 11 entire +disabled"}},
      // A press by the program is a press too: told before the click.
      {[](ControlsTest* t) { SendMessageW(t->cell_b_, BM_CLICK, 0, 0); },
       {"draw 12 select +focus +selected", "draw 12 select +focus", "command 12 0"}},
  };
  int line = 0;
  for (const auto& s : script) {
    s.step(this);
    EXPECT_EQ(Take(), s.told) << "step " << line;
    ++line;
  }
}

TEST_F(ControlsTest, AnOwnerDrawnButtonSitsOnItsParentsBrushInDevicePixels) {
  ShowParent();
  SetFocus(cell_a_);
  Take();
  QWidget* cell = alvora::WidgetOf(cell_a_);
  QImage image = cell->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  ASSERT_EQ(image.width(), static_cast<int>(cell->width() * ratio));
  // The program's mark of the entire drawing is still there after the focus notice drew over it,
  // in the parent's brush elsewhere.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(0x33, 0x00, 0x99));
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0x99, 0xCC, 0xFF));
  // The focus rectangle drawn with the focus notice toggles a pixel of the edge.
  EXPECT_NE(image.pixelColor(image.width() / 2, 0), QColor(0x99, 0xCC, 0xFF));
  SetFocus(cell_b_);
  Take();
  image = cell->grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() / 2, 0), QColor(0x99, 0xCC, 0xFF));
}

// The list of a box with an edit field, which opens inside the box's window.
bool ListShown(QComboBox* combo) {
  QWidget* list = combo->window()->findChild<QWidget*>("comboDropDown");
  return list && list->isVisible();
}

TEST_F(ControlsTest, ComboBoxTellsFocusLeavingItAndItsListOnly) {
  ShowParent();
  Take();
  ShowWindow(combo_, SW_SHOW);
  SetWindowTextW(combo_, u"7:30");
  SetFocus(combo_);
  EXPECT_EQ(Take(" 13 "), std::vector<std::string>{"command 13 3"});
  EXPECT_EQ(GetFocus(), combo_);
  auto* combo = qobject_cast<QComboBox*>(alvora::WidgetOf(combo_));
  ASSERT_NE(combo, nullptr);
  for (const char16_t* time : {u"7:00", u"7:30", u"8:00"}) {
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(time));
  }
  // Opening the list and closing it keeps the focus in the box; the edit field keeps its text.
  activations.clear();
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(PumpUntil([combo] { return ListShown(combo); }));
  EXPECT_EQ(GetFocus(), combo_);
  SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
  // The window stays the active one, or is active again at once.
  EXPECT_TRUE(PumpUntil([] { return activations.empty() || activations.back() != WA_INACTIVE; }));
  EXPECT_EQ(Take(" 13 "), std::vector<std::string>{});
  EXPECT_EQ(GetFocus(), combo_);
  WCHAR text[64];
  EXPECT_EQ(GetWindowTextW(combo_, text, 64), 4);
  EXPECT_EQ(std::u16string(text), u"7:30");
  // Leaving it while the list is open tells it once, and the list closes.
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(PumpUntil([combo] { return ListShown(combo); }));
  SetFocus(check_);
  ASSERT_TRUE(PumpUntil([] { return !notices.empty(); }));
  EXPECT_EQ(Take(), std::vector<std::string>{"command 13 4"});
  EXPECT_EQ(GetFocus(), check_);
}

// The list closed and the focus moved away while the window was getting its activation back:
// the box still tells that the focus left it.
TEST_F(ControlsTest, ComboBoxTellsTheFocusLeftWhileItsWindowWasInactive) {
  ShowParent();
  ShowWindow(combo_, SW_SHOW);
  SetFocus(combo_);
  auto* combo = qobject_cast<QComboBox*>(alvora::WidgetOf(combo_));
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"7:00"));
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(PumpUntil([combo] { return ListShown(combo); }));
  Take();
  // The list closes and the window loses its activation at once, as the offscreen platform
  // does; the focus is moved before the window is active again.
  combo->hidePopup();
  QWidget* window = combo->window();
  QApplication::setActiveWindow(nullptr);
  SetFocus(check_);
  Pump();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(PumpUntil([] {
    for (const std::string& line : notices)
      if (line == "command 13 4") return true;
    return false;
  }));
  EXPECT_EQ(Take(" 13 "), std::vector<std::string>{"command 13 4"});
}

// A click moves the focus without SetFocus; SetFocus back to where it was before the click
// (a field at fault, before a warning) still moves it, and tells both sides.
TEST_F(ControlsTest, SetFocusAfterAClickMovesTheFocusBack) {
  ShowParent();
  ShowWindow(combo_, SW_SHOW);
  SetFocus(combo_);
  ASSERT_EQ(GetFocus(), combo_);
  // What Qt does with the focus on a click into another control.
  alvora::WidgetOf(cell_a_)->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(GetFocus(), cell_a_);
  Take();
  SetFocus(combo_);
  EXPECT_EQ(GetFocus(), combo_);
  EXPECT_EQ(alvora::WindowOf(QApplication::focusWidget()) == combo_ ||
                QApplication::focusWidget()->parentWidget() == alvora::WidgetOf(combo_),
            true);
  EXPECT_EQ(Take(" 13 "), std::vector<std::string>{"command 13 3"});
}

TEST_F(ControlsTest, AControlLaidExactlyOverAnotherThroughTheScreen) {
  ShowParent();
  // The cell's window rectangle, from the screen into the parent's client coordinates.
  RECT cell{};
  ASSERT_TRUE(GetWindowRect(cell_b_, &cell));
  RECT editor{};
  ASSERT_TRUE(GetWindowRect(combo_, &editor));
  SetLastError(0xBAD);
  MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&cell), 2);
  EXPECT_EQ(cell.left, 40);
  EXPECT_EQ(cell.top, 40);
  EXPECT_EQ(cell.right, 140);
  EXPECT_EQ(cell.bottom, 60);
  // And back: the shift comes as the answer.
  POINT corner{0, 0};
  const int shift = MapWindowPoints(cell_b_, HWND_DESKTOP, &corner, 1);
  POINT origin{0, 0};
  ClientToScreen(cell_b_, &origin);
  EXPECT_EQ(corner.x, origin.x);
  EXPECT_EQ(corner.y, origin.y);
  EXPECT_EQ(static_cast<SHORT>(LOWORD(shift)), origin.x);
  EXPECT_EQ(MapWindowPoints(reinterpret_cast<HWND>(0x7777), parent_, &corner, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  ShowWindow(cell_b_, SW_HIDE);
  const int height = editor.bottom - editor.top;
  ASSERT_TRUE(SetWindowPos(combo_, cell_b_, cell.left, cell.top, cell.right - cell.left, height,
                           SWP_SHOWWINDOW));
  EXPECT_TRUE(IsWindowVisible(combo_));
  RECT placed{};
  GetWindowRect(combo_, &placed);
  MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, cell.left);
  EXPECT_EQ(placed.top, cell.top);
  EXPECT_EQ(placed.right, cell.right);
  EXPECT_EQ(placed.bottom - placed.top, height);
  // Just below the cell among the parent's widgets, the later the higher.
  QObjectList order = alvora::WidgetOf(parent_)->children();
  const auto at = [&order](HWND w) { return order.indexOf(alvora::WidgetOf(w)); };
  EXPECT_EQ(at(combo_) + 1, at(cell_b_));
}

TEST_F(ControlsTest, ACheckBoxTakesItsMarkWhileDisabled) {
  ShowParent();
  Take();
  EnableWindow(check_, FALSE);
  SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EnableWindow(check_, TRUE);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  SendMessageW(check_, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(SendMessageW(check_, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(Take(" 14 "), std::vector<std::string>{});
  // RedrawWindow takes no regions.
  EXPECT_FALSE(RedrawWindow(parent_, nullptr, reinterpret_cast<HANDLE>(1), RDW_INVALIDATE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

// A mark set by the program is on the screen when the call returns: a program that sets marks
// with pauses between them (the welcome hint's animation) blocks the loop that would paint later.
TEST_F(ControlsTest, ACheckBoxPaintsItsNewMarkBeforeTheCallReturns) {
  ShowParent();
  Take();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  alvora::WidgetOf(check_)->installEventFilter(&counter);
  SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(counter.paints, 1);
  SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);  // no change, nothing to paint
  EXPECT_EQ(counter.paints, 1);
  SendMessageW(check_, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(counter.paints, 2);
  alvora::WidgetOf(check_)->removeEventFilter(&counter);
}

}  // namespace
