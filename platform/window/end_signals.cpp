// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGHUP as a close of the windows: a self-pipe that the handler writes one byte to,
// watched by a socket notifier of the Qt application's thread, so the close runs in the window's
// own loop (or in whatever loop runs there: a message box, a menu, a file picker).
#include "platform/window/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

#include "platform/window/controls_internal.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};
// Menus and boxes stacked on each other: each close uncovers the next; never more than a few.
constexpr int kStackedBound = 16;

int pipe_fds[2] = {-1, -1};
unsigned bound = 0;
volatile sig_atomic_t ending_signal = 0;

// Async-signal-safe only: the byte for the loop and, on the first signal, the bound after which
// the process ends as the signal would have ended it, should the loop no longer run.
void OnEndSignal(int signal_number) {
  const int saved_errno = errno;
  if (!ending_signal) {
    ending_signal = signal_number;
    alarm(bound);
  }
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

// The bound has run out: the signal's own default, which ends the process.
void OnBoundPassed(int) {
  const int signal_number = ending_signal ? ending_signal : SIGTERM;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached: the default of both signals ends the process
}

// On the application's thread, in whichever loop runs: what is open on top of the dialogs goes
// first, so that each dialog's loop runs again to take its WM_CLOSE.
void CloseWindows() {
  char drained[64];
  while (read(pipe_fds[0], drained, sizeof drained) > 0) {
  }
  for (int i = 0; i < kStackedBound; ++i) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    } else if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      box->reject();  // a message box answers its Escape button, a picker picks nothing
    } else {
      break;
    }
  }
  const std::vector<HWND> dialogs = alvora::RunningModalDialogs();
  // Innermost first: each ends in its own loop, then the loop around it finds its dialog ended.
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) PostMessageW(*it, WM_CLOSE, 0, 0);
  if (dialogs.empty()) PostQuitMessage(0);
}

}  // namespace

bool alvora::CloseWindowsOnEndSignals(unsigned bound_seconds) {
  if (pipe_fds[0] >= 0) return true;
  if (!EnsureGuiApplication() || !OnGuiThread()) return false;
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_fds[0] = pipe_fds[1] = -1;
    return false;
  }
  bound = bound_seconds > 0 ? bound_seconds : 1;
  // Lives as long as the application; Qt deletes it with it.
  auto* notifier = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { CloseWindows(); });

  struct sigaction passed {};
  passed.sa_handler = OnBoundPassed;
  sigemptyset(&passed.sa_mask);
  bool installed = sigaction(SIGALRM, &passed, nullptr) == 0;
  struct sigaction ending {};
  ending.sa_handler = OnEndSignal;
  sigemptyset(&ending.sa_mask);
  for (int signal_number : kEndSignals) sigaddset(&ending.sa_mask, signal_number);
  ending.sa_flags = SA_RESTART;
  for (int signal_number : kEndSignals) {
    installed = installed && sigaction(signal_number, &ending, nullptr) == 0;
  }
  return installed;
}
