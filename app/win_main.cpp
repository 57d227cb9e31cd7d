// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the command line chooses the role.
#include "app/roles.h"
#include "platform/base/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  switch (SelectRole(command_line)) {
    case ROLE_ALERT:
      return RunAlertRole(instance, command_line);
    case ROLE_TIME_CHANGE:
      return RunTimeChangeRole();
    case ROLE_REGISTER:
      return RunRegisterRole();
    case ROLE_INTERACTIVE:
    default:
      return RunInteractiveRole(instance);
  }
}
