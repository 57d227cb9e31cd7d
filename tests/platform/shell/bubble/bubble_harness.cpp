#include "tests/platform/shell/bubble/bubble_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include "platform/base/resource.h"
#include "platform/gdi/image.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace bubble_test {
namespace {

// Before anything of Qt or the platform runs: every per-user path points into a fresh folder,
// which goes again at exit.
std::string MakePrivateHome() {
  char folder[] = "/tmp/alvora-bubble-test-XXXXXX";
  if (!mkdtemp(folder)) abort();
  std::string home = folder;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
    std::string path = home + "/" + name;
    std::filesystem::create_directories(path);
    setenv(name, path.c_str(), 1);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_TIME");
  // No test reaches the desktop's session bus; one that needs a bus starts its own.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  static std::string kept = home;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
  });
  return home;
}
const std::string private_home = MakePrivateHome();

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMSHN*>(lparam);
      EXPECT_EQ(wparam, notice->hdr.idFrom);
      EXPECT_EQ(notice->lParam, kTestLParam);
      std::string id = std::to_string(notice->hdr.idFrom);
      int code = static_cast<int>(notice->hdr.code);
      if (code == SHNN_SHOW) {
        Events().push_back("show " + id);
      } else if (code == SHNN_DISMISS) {
        Events().push_back("dismiss " + id + (notice->fTimeout ? " timeout" : ""));
      } else {
        Events().push_back("notice " + std::to_string(code));
      }
      if (OnSinkNotice) OnSinkNotice(code);
      return 0;
    }
    case WM_COMMAND:
      EXPECT_EQ(HIWORD(wparam), 0);
      EXPECT_EQ(lparam, 0);
      Events().push_back("command " + std::to_string(LOWORD(wparam)));
      if (OnSinkCommand) OnSinkCommand(LOWORD(wparam));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

const CLSID kTestClass = {0x1E57C1A5, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
std::function<void(UINT)> OnSinkCommand;
std::function<void(int)> OnSinkNotice;

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

HWND Sink() {
  static HWND sink = [] {
    EXPECT_TRUE(alvora::EnsureGuiApplication());
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = SinkProc;
    window_class.lpszClassName = u"BubbleTestSink";
    EXPECT_NE(RegisterClassW(&window_class), 0);
    HWND window =
        CreateWindowExW(0, u"BubbleTestSink", u"sink", WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }();
  return sink;
}

bool PumpUntil(const std::function<bool()>& done, int bound_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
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
  bool reached = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(PumpUntil([&reached] { return reached; }));
}

SHNOTIFICATIONDATA MakeRecord(DWORD id, DWORD flags, HMENU menu) {
  SHNOTIFICATIONDATA record{};
  record.cbStruct = sizeof(record);
  record.dwID = id;
  record.npPriority = SHNP_INFORM;
  record.csDuration = 0xFFFFFFFFu;
  record.hicon =
      static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(143), IMAGE_ICON, 16, 16, 0));
  record.grfFlags = menu ? flags | SHNF_HASMENU : flags & ~SHNF_HASMENU;
  record.clsid = kTestClass;
  record.hwndSink = Sink();
  record.pszHTML =
      u"<html><body><center><br><big><b>Tuesday, December 22, 2026</b></big>"
      u"</center></body></html>";
  record.pszTitle = u"VUQ:: Alvora";
  record.lParam = kTestLParam;
  record.skm.hMenu = menu;
  return record;
}

QWidget* VisibleWindow(const char* object_name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(object_name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace bubble_test
