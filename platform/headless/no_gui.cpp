// SPDX-License-Identifier: GPL-3.0-or-later
// The window system's side for the executable's own image, which runs the background roles: it
// has no Qt GUI and never makes a window, so it only finds, asks and sends to the windows of other
// processes, and takes the named mutexes. What would need the GUI - a message box - is handed to
// the program's windowed module, loaded on that first need, and so is a desktop notice (D-Bus). The
// roles that show something run in that module from their start (app/executable), never here.
#include <cerrno>
#include <cstdio>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/text.h"
#include "platform/gui_module/gui_module.h"
#include "platform/shell/desktop_notice.h"
#include "platform/window/activation_token.h"
#include "platform/window/gui_application.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {

// Declared in controls_internal.h, which needs Qt's widget headers. Reached only by
// CreateWindowExW, which this image never calls; a window class of its own it could not show.
void EnsureBuiltInClasses() {}

bool EnsureGuiApplication() {
  return false;
}

bool OnGuiThread() {
  return false;
}

void WaitForWork(ThreadQueue& queue, Clock::time_point deadline, uint64_t seen) {
  WaitOnQueueSignal(queue, deadline, seen);
}

void PumpQtOnce(ThreadQueue&) {}

// No queue of this image ever gets a Qt side, so there is no pump to wake.
void WakePump(void*) {}

void AttachQueuePump() {}

// Only the windowed module speaks to the compositor (and links its client library); the roles of
// this image never raise a window of another process, and a raise from here goes without a token.
std::string RequestActivationToken(int) {
  return std::string();
}

// No window of this image has a widget.
QWidget* WidgetOf(HWND) {
  return nullptr;
}
void DestroyWidget(QWidget*) {}
void SyncWidgetText(HWND) {}
void SyncWidgetEnabled(HWND, bool) {}
void SyncWidgetFont(HWND) {}
bool SetWidgetVisible(HWND, bool) {
  return false;
}
void ShowWidgetState(HWND, int) {}

}  // namespace alvora

HWND SetActiveWindow(HWND) {
  // Only a window of this process could be activated, and this image makes none.
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // The box is the windowed module's: the owner is a window of no image here (a background role
  // has none), so the box stands on its own.
  HMODULE gui = LoadLibraryW(ALVORA_GUI_MODULE);
  auto box = gui ? reinterpret_cast<GuiMessageBoxProc>(GetProcAddress(gui, "AlvoraGuiMessageBoxW"))
                 : nullptr;
  if (!box) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 alvora::ToUtf8(text ? text : u"").c_str());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return box(IsWindow(owner) ? owner : nullptr, text, caption, type);
}

BOOL ShowDesktopNotice(LPCWSTR title, LPCWSTR text) {
  HMODULE gui = LoadLibraryW(ALVORA_GUI_MODULE);
  auto notice = gui ? reinterpret_cast<GuiDesktopNoticeProc>(
                          GetProcAddress(gui, "AlvoraGuiShowDesktopNotice"))
                    : nullptr;
  if (!notice) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 alvora::ToUtf8(text ? text : u"").c_str());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return notice(title, text);
}

BOOL PostDesktopNotice(LPCWSTR title, LPCWSTR text) {
  // A background role has no loop to take the answer later and ends soon: it waits for it,
  // within the same bound.
  return ShowDesktopNotice(title, text);
}
