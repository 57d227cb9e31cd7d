// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/shell/bubble/bubble_harness.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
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

// Gives the bubble tests a private environment, a sink window that records what it receives, and
// child processes for a display or a bus. The environment is replaced during static
// initialization; the application and the window come up at the first Sink(). SinkProc turns
// messages into short strings in Events(), which tests compare in order, then runs the hook a test
// may have set. PumpUntil drives both the platform's message queue and Qt's events, and all
// waiting except the blocking FirstLine rests on it. A private display must be started before the
// first Sink(), since the Qt platform is chosen when the application is made.
extern char** environ;

namespace bubble_test {
namespace {

// Before anything of Qt or the platform runs: every per-user path points into a fresh folder,
// which goes again at exit.
std::string MakePrivateHome() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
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
  // Either of these would take precedence over LANG and change how dates and times are written.
  unsetenv("LC_ALL");
  unsetenv("LC_TIME");
  // No test reaches the desktop's session bus; one that needs a bus starts its own.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // An atexit handler cannot capture, so the path is kept in a static. It is constructed before
  // the handler is registered and therefore destroyed only after the handler has run.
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
        // Recorded before the hook runs, so whatever the hook causes is listed after its cause.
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
      // Zero in both marks a menu command; a control would send its window in lparam, an
      // accelerator 1 in the high word.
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
// The hooks outlive a test: one that captures locals by reference must be reset before those
// locals go.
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

// The condition is checked before the clock, so one that already holds succeeds even with a bound
// of 0. A handler that blocks can overrun the bound, which is only looked at between rounds.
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

// Work that those handlers queue in turn may land behind the marker, and takes a second call.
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
  // The flag follows the menu, whatever the caller passed for it.
  record.grfFlags = menu ? flags | SHNF_HASMENU : flags & ~SHNF_HASMENU;
  record.clsid = kTestClass;
  record.hwndSink = Sink();
  // The record holds bare pointers; string literals keep them valid after the return.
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

ChildProcess::ChildProcess(std::vector<std::string> args, int stdout_fd) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  // With -1 the destructor skips its kill, which for pid -1 would signal every process it may.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Returns the exit code, or -1 on a timeout or a death by signal. After a timeout pid_ stays, so
// the destructor still kills the child.
int ChildProcess::WaitPumping(int bound_ms) {
  int status = -1;
  if (!PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound_ms)) return -1;
  // Already reaped: the number may soon belong to another process.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The first line the child writes on fd (its write end is closed here once the child has it).
std::string FirstLine(int fds[2]) {
  // While this process held a write end, a child that died silently would leave the read below
  // waiting forever instead of ending it with an empty line.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

}  // namespace

std::unique_ptr<ChildProcess> StartPrivateDisplay() {
  int ready[2];
  if (pipe(ready) != 0) return nullptr;
  // The server picks a free display and writes its number to the descriptor, which it inherits
  // under the same number because pipe() sets no close-on-exec. An answer of "99" becomes DISPLAY
  // ":99".
  auto server = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                               "640x480x24", "-nolisten", "tcp"});
  std::string number = FirstLine(ready);
  if (!server->running() || number.empty()) return nullptr;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return server;
}

std::unique_ptr<ChildProcess> StartPrivateBus(std::string* address) {
  int out[2];
  if (pipe(out) != 0) return nullptr;
  auto daemon = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
      out[1]);
  *address = FirstLine(out);
  // Returning null also destroys the daemon object, which kills a child still running.
  if (!daemon->running() || address->empty()) return nullptr;
  setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  return daemon;
}

}  // namespace bubble_test
