// SPDX-License-Identifier: GPL-3.0-or-later
// The queue on the thread of the Qt application: Qt keeps running while GetMessageW waits, our
// messages and timers keep running while a Qt modal loop (the message box) waits, and a shown
// window is a widget whose events become messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/object.h"
#include "platform/window/display.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/paint.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

struct Trace {
  int posted = 0;
  int timers = 0;
  int paints = 0;
  bool paint_rect_known = false;
  int paint_dpi = 0;
  RECT paint_area{};
  LPARAM last_size = 0;
  int closes = 0;
};
Trace trace;

// What the message box test does when its timer fires: the box is up, the loop running it is
// Qt's, and yet this arrives.
void CloseTheBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box) box->button(QMessageBox::Ok)->click();
}

LRESULT CALLBACK GuiProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APP + 1:
      ++trace.posted;
      return 0;
    case WM_TIMER:
      ++trace.timers;
      if (trace.posted > 0) {
        KillTimer(window, wParam);
        CloseTheBox();
      }
      return 0;
    case WM_PAINT: {
      ++trace.paints;
      RECT r{};
      trace.paint_rect_known = alvora::PaintUpdateRect(window, &r) && r.right > r.left;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      trace.paint_dpi = GetDeviceCaps(dc, LOGPIXELSX);
      trace.paint_area = ps.rcPaint;
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      RECT corner{0, 0, 10, 10};
      FillRect(dc, &corner, red);
      EndPaint(window, &ps);
      DeleteObject(red);
      return 0;
    }
    case WM_SIZE:
      trace.last_size = lParam;
      return 0;
    case WM_CLOSE:
      ++trace.closes;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class QtLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    // These tests press the boxes' buttons themselves.
    alvora::ShowMessageBoxesOffscreen(true);
    WNDCLASSW wc{};
    wc.lpfnWndProc = GuiProc;
    wc.lpszClassName = u"GuiTestClass";
    RegisterClassW(&wc);
  }
  void SetUp() override {
    trace = Trace{};
    window = CreateWindowExW(0, u"GuiTestClass", u"Gui", WS_OVERLAPPED, 10, 10, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
  }
  // Runs our loop until the condition holds or a bound passes. What Qt delivers (paints) runs
  // inside GetMessageW without ending it, so a short tick looks at the condition again.
  template <class Condition>
  bool LoopUntil(Condition done, int bound_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline &&
           GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
    }
    KillTimer(nullptr, tick);
    return done();
  }
  HWND window = nullptr;
};

TEST_F(QtLoopTest, QtRunsWhileGetMessageWaitsAndAPostWakesIt) {
  bool qt_ran = false;
  QTimer::singleShot(10, [&] {
    qt_ran = true;
    std::thread([w = window] { PostMessageW(w, WM_APP + 1, 0, 0); }).detach();
  });
  EXPECT_TRUE(LoopUntil([] { return trace.posted == 1; }));
  EXPECT_TRUE(qt_ran);
}

TEST_F(QtLoopTest, PostsAndTimersReachTheirWindowWhileAMessageBoxIsUp) {
  std::thread poster([w = window] { PostMessageW(w, WM_APP + 1, 0, 0); });
  poster.join();
  SetTimer(window, 1, 20, nullptr);
  EXPECT_EQ(MessageBoxW(window, u"Welcome!", u"VUQ:: Alvora", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(trace.posted, 1);
  EXPECT_GE(trace.timers, 1);
}

struct BoxCase {
  UINT type;
  QMessageBox::StandardButton press;  // NoButton: the box is closed by Escape
  int expected;
  QMessageBox::Icon icon;
};

class MessageBoxTest : public QtLoopTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswersTheButtonThatClosedIt) {
  const BoxCase c = GetParam();
  QString seen_text, seen_title;
  QMessageBox::Icon seen_icon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen_text = box->text();
    seen_title = box->windowTitle();
    seen_icon = box->icon();
    if (c.press == QMessageBox::NoButton) {
      box->reject();
    } else {
      box->button(c.press)->click();
    }
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", c.type), c.expected);
  EXPECT_EQ(seen_text, QString("Text"));
  EXPECT_EQ(seen_title, QString("Caption"));
  EXPECT_EQ(seen_icon, c.icon);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MessageBoxTest,
    ::testing::Values(
        BoxCase{MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
        BoxCase{MB_OK | MB_ICONWARNING, QMessageBox::NoButton, IDOK, QMessageBox::Warning},
        BoxCase{MB_OKCANCEL | MB_ICONERROR, QMessageBox::Cancel, IDCANCEL, QMessageBox::Critical},
        BoxCase{MB_OKCANCEL, QMessageBox::NoButton, IDCANCEL, QMessageBox::NoIcon},
        BoxCase{MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question}));

TEST_F(QtLoopTest, AnUnknownButtonSetIsRefused) {
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 0x5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// Offscreen no one can answer a box: it says what it would have shown and takes its default at
// once, so a process without a display never waits for a click that cannot come.
TEST_F(QtLoopTest, OffscreenABoxAnswersItsDefaultAtOnceAndSaysItsTextOnStderr) {
  struct Unseen {
    UINT type;
    int expected;
  };
  const Unseen cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
  };
  alvora::ShowMessageBoxesOffscreen(false);
  int boxes_seen = 0;
  QTimer watcher;
  watcher.setInterval(1);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) {
      ++boxes_seen;
      QApplication::activeModalWidget()->close();
    }
  });
  watcher.start();
  for (const Unseen& c : cases) {
    ::testing::internal::CaptureStderr();
    const int answer = MessageBoxW(window, u"Your device does not support alarm scheduling.",
                                   u"VUQ:: Alvora", c.type);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VUQ:: Alvora: Your device does not support alarm scheduling.\n")
        << c.type;
    EXPECT_EQ(answer, c.expected) << c.type;
  }
  // A set it does not know is still refused, not answered.
  SetLastError(0);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 0x5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  alvora::ShowMessageBoxesOffscreen(true);
  EXPECT_EQ(boxes_seen, 0);
}

TEST_F(QtLoopTest, AWindowThatIsNeverShownMakesNoWidget) {
  auto before = QApplication::allWidgets().size();
  HWND hidden =
      CreateWindowExW(0, u"GuiTestClass", u"sink", WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(hidden, WM_APP + 1, 0, 0);
  EXPECT_TRUE(LoopUntil([] { return trace.posted == 1; }));
  EXPECT_EQ(QApplication::allWidgets().size(), before);
  DestroyWindow(hidden);
}

TEST_F(QtLoopTest, AShownWindowIsAWidgetWhoseEventsBecomeMessages) {
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  QWidget* widget = alvora::WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(alvora::WindowOf(widget), window);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), QString("Gui"));
  EXPECT_TRUE(SetWindowTextW(window, u"Renamed"));
  EXPECT_EQ(widget->windowTitle(), QString("Renamed"));
  EXPECT_FALSE(EnableWindow(window, FALSE));
  EXPECT_FALSE(widget->isEnabled());
  EnableWindow(window, TRUE);

  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_TRUE(LoopUntil([] { return trace.paints > 0; }));
  EXPECT_TRUE(trace.paint_rect_known);
  EXPECT_FALSE(alvora::PaintUpdateRect(window, nullptr));  // only inside a paint
  EXPECT_EQ(trace.paint_dpi, 96);
  EXPECT_EQ(trace.paint_area.right, 200);
  EXPECT_EQ(trace.paint_area.bottom, 100);
  // What the procedure drew is on the widget, and the background around it is the window's.
  QImage shot = widget->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_NE(shot.pixelColor(50, 50), QColor(255, 0, 0));
  // A paint asked for outside the widget's paint event draws nowhere and does not fail.
  PAINTSTRUCT by_hand;
  HDC nowhere = BeginPaint(window, &by_hand);
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(by_hand.rcPaint.right, 200);
  EXPECT_TRUE(EndPaint(window, &by_hand));
  HDC caps = GetDC(window);
  EXPECT_EQ(GetDeviceCaps(caps, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(caps, HORZRES), 200);
  EXPECT_EQ(ReleaseDC(window, caps), 1);

  EXPECT_TRUE(MoveWindow(window, 20, 30, 300, 150, TRUE));
  EXPECT_EQ(trace.last_size, MAKELPARAM(300, 150));
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 150);
  EXPECT_EQ(widget->size(), QSize(300, 150));

  HWND child = CreateWindowExW(0, u"GuiTestClass", u"", WS_CHILD | WS_VISIBLE, 5, 6, 20, 10, window,
                               reinterpret_cast<HMENU>(1000), nullptr, nullptr);
  QWidget* child_widget = alvora::WidgetOf(child);
  ASSERT_NE(child_widget, nullptr);
  EXPECT_EQ(child_widget->parentWidget(), widget);
  EXPECT_EQ(child_widget->geometry(), QRect(5, 6, 20, 10));

  // Closing the frame asks the window; the default answer destroys it.
  widget->close();
  EXPECT_EQ(trace.closes, 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(alvora::WindowOf(widget), nullptr);
}

TEST_F(QtLoopTest, OffscreenIsNoRealDisplay) {
  EXPECT_FALSE(alvora::HasRealDisplay());
}

TEST_F(QtLoopTest, WithoutAReachableDisplayTheProcessFallsBackToOffscreen) {
  // A fresh process: the platform is chosen when its application is made.
  std::vector<std::string> env_keep;
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  // Servers started with -displayfd take the lowest free number: one this high is nobody's.
  setenv("DISPLAY", ":64999", 1);
  window_test::Child child({window_test::PeerProgram(), "display"});
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(child.ReadLine(20000), "offscreen 0 1005");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
