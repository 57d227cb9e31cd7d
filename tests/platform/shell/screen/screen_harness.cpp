// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/shell/screen/screen_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "platform/base/resource.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace screen_test {
namespace {

// Before anything of Qt or the platform runs: every per-user path points into a fresh folder.
std::string MakePrivateHome() {
  // mkdtemp writes the folder's real name over the six X's, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/alvora-screen-test-XXXXXX";
  if (!mkdtemp(folder)) abort();
  std::string home = folder;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
    std::string path = home + "/" + name;
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  // A platform chosen earlier wins. The 2x test depends on that: its own static initialiser sets
  // an offscreen platform with a config file and may run before this one.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The exit handler can capture nothing, so it reads the path from a static that outlives this
  // call.
  static std::string kept = home;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
  });
  return home;
}
// The initialiser runs before main, and so before a test body can start the Qt application or open
// the registry.
const std::string private_home = MakePrivateHome();

// One RunDialog call in progress. It lives on that call's stack, and `shown` is true only while
// the steps run, which is when sizes and activations are recorded.
struct Run {
  DWORD flags;
  UINT bar;
  std::function<void(HWND)> steps;
  bool shown = false;
  HWND dialog = nullptr;
};
// A stack, because steps may open another dialog with RunDialog: the innermost run is at the back
// and the outer one becomes current again when it ends.
thread_local std::vector<Run*> runs;

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive after the last run has been popped find no run; the cases below check for
  // that before they read `shown`.
  Run* run = runs.empty() ? nullptr : runs.back();
  switch (message) {
    case WM_INITDIALOG: {
      run->dialog = dialog;
      SHINITDLGINFO info{SHIDIM_FLAGS, dialog, run->flags};
      EXPECT_TRUE(SHInitDialog(&info));
      if (run->bar) {
        SHMENUBARINFO bar{};
        bar.cbSize = 36;  // as the program writes it
        bar.hwndParent = dialog;
        bar.nToolBarId = run->bar;
        EXPECT_TRUE(SHCreateMenuBar(&bar));
        EXPECT_NE(bar.hwndMB, nullptr);
      }
      // The zero timer fires from the modal loop, after WM_INITDIALOG has returned. Settling first
      // and then clearing the list keeps the opening's own messages out of what the steps see. The
      // list is shared, so a nested dialog also clears what its owner had recorded.
      QTimer::singleShot(0, [run, dialog] {
        Settle();
        run->shown = true;
        Events().clear();
        run->steps(dialog);
        run->shown = false;  // what ending the dialog brings is not the steps' doing
        if (IsWindowVisible(dialog)) EndDialog(dialog, 0);  // unless the steps ended it
        // The steps' own pumping may have taken the message by which EndDialog wakes the loop.
        PostMessageW(dialog, WM_NULL, 0, 0);
      });
      return TRUE;
    }
    case WM_SIZE:
      if (run && run->shown) Events().push_back("size " + Size(LOWORD(lParam), HIWORD(lParam)));
      return FALSE;
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) {
        RECT client{};
        GetClientRect(dialog, &client);
        // The size is read when the reset arrives, not taken from the message, so it shows whether
        // the dialog already had its new size by then.
        Events().push_back("reset " + Size(client.right, client.bottom));
      } else if (wParam == 0 && lParam &&
                 std::u16string(reinterpret_cast<LPCWSTR>(lParam)) == u"intl") {
        Events().push_back("intl");
      } else {
        Events().push_back("setting " + std::to_string(wParam));
      }
      return FALSE;
    case WM_ACTIVATE:
      if (run && run->shown) Events().push_back("activate " + std::to_string(LOWORD(wParam)));
      return FALSE;
    case WM_HELP: {
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      EXPECT_EQ(help->cbSize, sizeof(HELPINFO));
      EXPECT_EQ(help->iContextType, HELPINFO_WINDOW);
      Events().push_back("help " + std::to_string(help->iCtrlId));
      return TRUE;
    }
    case WM_COMMAND:
      // Only what the screen sends; the controls' own notices are not the screen's business.
      if (lParam == 0) Events().push_back("command " + std::to_string(LOWORD(wParam)));
      return TRUE;
    case WM_CLOSE:
      Events().push_back("close");
      // 16 differs from the 0 of an ordinary end, so a test can tell from the result that WM_CLOSE
      // ended the dialog.
      EndDialog(dialog, 16);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

const void* DialogTemplate(WORD id) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
  return found ? LockResource(LoadResource(nullptr, found)) : nullptr;
}

INT_PTR RunDialog(WORD id, HWND owner, DWORD flags, UINT bar,
                  const std::function<void(HWND dialog)>& steps) {
  // Results of its own are -1 when the template is missing and -2 when the guard fired; other
  // values come from EndDialog or the dialog call itself.
  EXPECT_TRUE(alvora::EnsureGuiApplication());
  const void* dialog_template = DialogTemplate(id);
  EXPECT_NE(dialog_template, nullptr);
  if (!dialog_template) return -1;
  Run run{flags, bar, steps};
  runs.push_back(&run);
  // A dialog that hangs ends anyway, so a failing test does not wait for CTest's timeout.
  bool guard_fired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guard_fired = true;
    ADD_FAILURE() << "dialog " << id << " did not end";
    EndDialog(run.dialog, -2);
  });
  guard.start(20000);
  INT_PTR result = DialogBoxIndirectParamW(nullptr, static_cast<LPCDLGTEMPLATEW>(dialog_template),
                                           owner, RecordingProc, 0);
  // The run stays on the stack until the modal loop has returned, since the procedure and the
  // timer both use it through a pointer.
  runs.pop_back();
  return guard_fired ? -2 : result;
}

bool PumpUntil(const std::function<bool()>& done, int bound_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  // The condition is tested before the deadline, so one that already holds succeeds without
  // pumping. Each turn empties the window message queue and then gives Qt up to 10 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void Settle() {
  // A marker queued behind everything queued so far: once it has run, so has all before it.
  for (int round = 0; round < 2; ++round) {
    // The second round catches what the handlers of the first batch queued in turn, such as a
    // message posted in answer to a resize.
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(PumpUntil([&reached] { return reached; }));
  }
}

QWidget* FrameOf(HWND dialog) {
  QWidget* widget = alvora::WidgetOf(dialog);
  return widget ? widget->window() : nullptr;
}

QWidget* MenuBarOf(HWND dialog) {
  QWidget* frame = FrameOf(dialog);
  if (!frame) return nullptr;
  for (QWidget* bar : frame->findChildren<QWidget*>("menuBar")) {
    // isHidden asks about the bar itself, whereas isVisible would also need its ancestors to be on
    // show. A hidden bar is passed over.
    if (!bar->isHidden()) return bar;
  }
  return nullptr;
}

}  // namespace screen_test
