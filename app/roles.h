// SPDX-License-Identifier: GPL-3.0-or-later
// The four roles of the one executable, chosen by a keyword of the command line, and the steps
// of each, callable one by one.
#pragma once

#include "platform/base/types.h"

enum ProcessRole {
  ROLE_INTERACTIVE,  // no keyword: the user's start, the weekly grid
  ROLE_ALERT,        // "AppRunToHandleNotification": an alarm is due
  ROLE_TIME_CHANGE,  // "AppRunAfterTimeChange" or "AppRunAfterTzChange"
  ROLE_REGISTER,     // "JustRegister": the start-up shortcut
};

// The single-instance mutex of the interactive role.
#define SINGLE_INSTANCE_MUTEX u"_VUQ_ALVORA_EXE_MUTEX_"

// Each keyword is looked for, case-sensitively and anywhere in the text, in the order alert, time
// change, time-zone change, register; the first found decides. Null is no keyword.
ProcessRole SelectRole(const WCHAR* command_line);

// Each role answers the process's exit code. The two roles that show something are the layers
// above's entries: RunAlertRole in alert/alert_instance.cpp, RunInteractiveRole and RunMainDialog
// in ui/main/interactive_role.cpp.
// The alert role reads the occurrence it handles from the text after its keyword, when the service
// wrote one there.
int RunAlertRole(HINSTANCE instance, const WCHAR* command_line);
int RunTimeChangeRole();
int RunRegisterRole();
int RunInteractiveRole(HINSTANCE instance);

// The interactive role's main dialog, run modally; its result, negative when it could not be
// created or failed to start.
INT_PTR RunMainDialog(HINSTANCE instance);
