// SPDX-License-Identifier: GPL-3.0-or-later
// The other process of the window tests: makes one top-level window and serves it.
//
//   window_peer CLASS TITLE loop      a plain message loop
//   window_peer CLASS TITLE modal     a message box up (Qt's modal loop) the whole time
//   window_peer CLASS TITLE nested    a message loop inside a handler of a posted message
//   window_peer CLASS TITLE hang      the window's thread never looks at its queue again
//   window_peer CLASS TITLE shown     the window and a second one, "Other", shown; each
//                                     activation is printed as "active TITLE"
//   window_peer mutex NAME            opens the mutex, says "first" or "exists", waits for stdin
//   window_peer own NAME              opens the mutex, waits to own it, says "owned", waits for
//                                     stdin and ends without releasing it
//   window_peer display               prints the Qt platform it got, whether that is a real
//                                     display, and what a message to its own window answered
//
// It prints "ready" once the window exists. Messages: WM_APP + 1 answers 1000 + wParam when run
// on the window's own thread (else -1); WM_APP + 2 ends the process's loops; WM_APP + 4 sends
// WM_APP + 1 with its wParam to the window "CallerClass"/"Caller" and answers that result + 1.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"
#include "platform/window/display.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/mutex.h"
#include "platform/window/window.h"

namespace {

DWORD window_thread = 0;
bool in_nested = false;

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APP + 1:
      return GetCurrentThreadId() == window_thread ? 1000 + static_cast<LRESULT>(wParam) : -1;
    case WM_APP + 2:
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
      PostQuitMessage(0);
      return 7;
    case WM_APP + 4: {
      // Asks back: the sender's window answers while the sender waits for this very send.
      HWND caller = FindWindowW(u"CallerClass", u"Caller");
      if (!caller) return -2;
      SetLastError(0);
      LRESULT answer = SendMessageW(caller, WM_APP + 1, wParam, 0);
      return GetLastError() ? -3 : answer + 1;
    }
    case WM_APP + 3: {
      // The nested loop: runs until WM_APP + 2, as a modal dialog's loop would.
      in_nested = true;
      std::printf("nested\n");
      std::fflush(stdout);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      PostQuitMessage(0);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        WCHAR title[64] = {};
        GetWindowTextW(window, title, 64);
        std::printf("active %s\n", alvora::ToUtf8(title).c_str());
        // The activation token a raise brought along, where Qt's Wayland platform looks for it.
        if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) {
          std::printf("token %s\n", token);
        }
        std::fflush(stdout);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only a token that a raise brings along is to be seen.
  unsetenv("XDG_ACTIVATION_TOKEN");
  if (argc == 3 && std::strcmp(argv[1], "mutex") == 0) {
    std::u16string name = alvora::FromUtf8(argv[2]);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    std::printf("%s\n", !mutex                                   ? "failed"
                        : GetLastError() == ERROR_ALREADY_EXISTS ? "exists"
                                                                 : "first");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    if (mutex) CloseHandle(mutex);
    return 0;
  }
  // Any process may take a lock file of the runtime folder, not only the program's openers.
  if (argc == 3 && std::strcmp(argv[1], "hold-file") == 0) {
    int fd = open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    std::printf("%s\n", fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? "held" : "failed");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "own") == 0) {
    std::u16string name = alvora::FromUtf8(argv[2]);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    std::printf("%s\n", mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0 ? "owned"
                                                                                       : "failed");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "display") == 0) {
    bool real = alvora::HasRealDisplay();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"DisplayProbe";
    RegisterClassW(&wc);
    window_thread = GetCurrentThreadId();
    HWND probe = CreateWindowExW(0, u"DisplayProbe", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    LRESULT answer = SendMessageW(probe, WM_APP + 1, 5, 0);
    std::printf("%s %d %ld\n", QGuiApplication::platformName().toUtf8().constData(), real ? 1 : 0,
                static_cast<long>(answer));
    std::fflush(stdout);
    return 0;
  }
  if (argc != 4) return 64;
  std::u16string class_name = alvora::FromUtf8(argv[1]);
  std::u16string title = alvora::FromUtf8(argv[2]);
  std::string mode = argv[3];
  window_thread = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = class_name.c_str();
  if (!RegisterClassW(&wc)) return 2;
  HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_DISABLED, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 3;
  if (mode == "nested") PostMessageW(window, WM_APP + 3, 0, 0);
  if (mode == "shown") {
    // Two shown windows: the later one is the active one until someone raises the first.
    ShowWindow(window, SW_SHOW);
    HWND other = CreateWindowExW(0, class_name.c_str(), u"Other", WS_VISIBLE, 50, 50, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (mode == "hang") {
    for (;;) pause();
  }
  if (mode == "modal") {
    alvora::ShowMessageBoxesOffscreen(true);  // a real box, so that Qt's modal loop runs
    MessageBoxW(nullptr, u"Peer", u"Peer", MB_OK);
    return 0;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
