// SPDX-License-Identifier: GPL-3.0-or-later
// What the bubble tests share: a private per-user environment, the offscreen Qt platform, a sink
// window that writes down every notice and command it gets, and a bounded pump.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "platform/base/types.h"
#include "platform/shell/notification.h"

namespace bubble_test {

extern const CLSID kTestClass;
constexpr LPARAM kTestLParam = 0x5EED;

// "show 3", "dismiss 3", "dismiss 3 timeout", "command 32795", in the order they arrived.
std::vector<std::string>& Events();
// Called for each WM_COMMAND and WM_NOTIFY the sink gets, after it is written down.
extern std::function<void(UINT command)> OnSinkCommand;
extern std::function<void(int code)> OnSinkNotice;

// The sink window of this thread (made on first use).
HWND Sink();

// Runs the thread's message loop and Qt until done() holds or the bound passes; true if it held.
bool PumpUntil(const std::function<bool()>& done, int bound_ms = 5000);
// Pumps until everything queued so far (notices included) has been delivered.
void Settle();

// A record as the program fills it, with cbStruct its full size; SHNF_HASMENU follows menu.
SHNOTIFICATIONDATA MakeRecord(DWORD id, DWORD flags, HMENU menu);

// The visible top-level widget with that object name, or null.
QWidget* VisibleWindow(const char* object_name);

// A child process (looked up on PATH), killed and reaped however the test ends.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args, int stdout_fd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool running() const { return pid_ > 0; }
  // Pumps while it waits for the child to end: the exit status, or -1 when the bound passed.
  int WaitPumping(int bound_ms);

 private:
  pid_t pid_ = -1;
};

// Each starts a server of the test's own and points the process at it (DISPLAY and
// QT_QPA_PLATFORM=xcb; DBUS_SESSION_BUS_ADDRESS), so it must come before the Qt application or
// the first bus connection. Null when the server did not start.
std::unique_ptr<ChildProcess> StartPrivateDisplay();
std::unique_ptr<ChildProcess> StartPrivateBus(std::string* address);

}  // namespace bubble_test
