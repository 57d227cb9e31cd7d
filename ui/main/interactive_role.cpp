// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive role: the user's start, one instance at a time, showing the weekly grid.
#include <cstdio>

#include "alert/alert_state.h"
#include "app/registration.h"
#include "app/roles.h"
#include "core/app_state.h"
#include "core/not_durable_notice.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/resource.h"
#include "platform/gdi/object.h"
#include "platform/shell/screen.h"
#include "platform/window/dialog.h"
#include "platform/window/display.h"
#include "platform/window/end_signals.h"
#include "platform/window/mutex.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/main/grid_edit.h"
#include "ui/main/main_dialog.h"

namespace {

// A logout sends SIGTERM and waits a while before it kills; the close, the save and the schedule
// take a fraction of that, and past it the process ends as it would have without the handler.
constexpr unsigned kEndSignalBoundSeconds = 5;

}  // namespace

INT_PTR RunMainDialog(HINSTANCE instance) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  auto* main_template = static_cast<LPCDLGTEMPLATEW>(loaded ? LockResource(loaded) : nullptr);
  if (!main_template) return -1;
  return DialogBoxIndirectParamW(instance, main_template, nullptr, MainDialogProc, 0);
}

int RunInteractiveRole(HINSTANCE instance) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, SINGLE_INSTANCE_MUTEX);
  if (!mutex) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND running = FindWindowW(MainWindowClass, MainWindowTitle);
    if (running) SetForegroundWindow(running);
    CloseHandle(mutex);
    return 1;
  }

  LoadSettings();
  TellDamagedStoreIfFound();
  ClearAlertState();
  RegisterWithSystem(instance);
  SHInitExtraControls();

  // A window nobody can see would hold the single-instance mutex for nothing: without a display
  // the role takes the way of a dialog that could not be made (saved, rescheduled, result 0).
  INT_PTR result = -1;
  if (alvora::HasRealDisplay()) {
    // A logout (SIGTERM) or a closed terminal (SIGHUP) closes the window as its close button
    // does: the open edit is committed and the save and the schedule below run, so the store and
    // the pending alarm agree.
    alvora::CloseWindowsOnEndSignals(kEndSignalBoundSeconds);
    result = RunMainDialog(instance);
  } else {
    std::fputs("alvora: no display to show the main window on (only the offscreen platform)\n",
               stderr);
  }

  if (App.HeadingFont) DeleteObject(App.HeadingFont);
  App.HeadingFont = nullptr;
  HANDLE lock = TakeScheduleLock();
  SaveWindowSettings();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
  // A final save that failed is told where the window stood, unless the window told it already.
  TellUnsavedSettings();
  CloseHandle(mutex);
  return result >= 0 ? 1 : 0;
}
