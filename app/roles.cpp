#include "app/roles.h"

#include <cstdio>

#include "app/registration.h"
#include "app/window_messages.h"
#include "core/app_state.h"
#include "core/fired_alarm.h"
#include "core/schedule.h"
#include "core/settings_store.h"
#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/text.h"
#include "platform/gdi/object.h"
#include "platform/window/mutex.h"
#include "platform/window/window.h"

namespace {

bool Contains(const WCHAR* text, const WCHAR* keyword) {
  const int keyword_length = lstrlenW(keyword);
  for (; *text; ++text) {
    int i = 0;
    while (i < keyword_length && text[i] == keyword[i]) ++i;
    if (i == keyword_length) return true;
  }
  return false;
}

}  // namespace

ProcessRole SelectRole(const WCHAR* command_line) {
  if (!command_line) return ROLE_INTERACTIVE;
  if (Contains(command_line, u"AppRunToHandleNotification")) return ROLE_ALERT;
  if (Contains(command_line, u"AppRunAfterTimeChange")) return ROLE_TIME_CHANGE;
  if (Contains(command_line, u"AppRunAfterTzChange")) return ROLE_TIME_CHANGE;
  if (Contains(command_line, JUST_REGISTER_KEYWORD)) return ROLE_REGISTER;
  return ROLE_INTERACTIVE;
}

int RunAlertRole(HINSTANCE instance) {
  // A running main window may hold edits only in memory: they reach the registry first.
  SendToMainWindow(MSG_SAVE_SETTINGS);
  LoadSettings();
  RunAlertInstance(instance);
  return 1;
}

int RunTimeChangeRole() {
  SendToMainWindow(MSG_DAY_CHANGED);
  SendToMainWindow(MSG_SAVE_SETTINGS);
  LoadSettings();
  ScheduleNextAlarm(nullptr);
  return 1;
}

int RunRegisterRole() {
  SendToMainWindow(MSG_SAVE_SETTINGS);
  LoadSettings();
  ScheduleNextAlarm(nullptr);
  return 1;
}

// The weekly grid comes with the dialog layer; until then the role takes the way of a main
// dialog that could not be created: the settings are still saved and the alarm rescheduled.
INT_PTR RunMainDialog(HINSTANCE) {
  std::fputs("alvora: the main window is not part of this build yet\n", stderr);
  return -1;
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
  RegisterWithSystem(instance);
  // SHInitExtraControls (the input-panel control of the dialogs) follows here with the dialog
  // layer that defines it.

  const INT_PTR result = RunMainDialog(instance);

  if (App.HeadingFont) DeleteObject(App.HeadingFont);
  App.HeadingFont = nullptr;
  SaveSettings();
  ScheduleNextAlarm(nullptr);
  CloseHandle(mutex);
  return result >= 0 ? 1 : 0;
}
