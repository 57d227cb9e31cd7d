// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/help.h"

#include "app/module_path.h"
#include "platform/base/text.h"
#include "platform/shell/help_launch.h"
#include "platform/shell/web_launch.h"

void ShowHelpTopic(LPCWSTR topic) {
  // The executable's path (at most MAX_PATH - 1 units), "html#" and the longest topic fit.
  WCHAR command_line[324];
  GetModuleFileWithExtension(command_line, u"html#");
  if (!command_line[0] || lstrlenW(command_line) + lstrlenW(topic) >= 324) return;
  lstrcatW(command_line, topic);
  CreateProcessW(u"peghelp.exe", command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                 nullptr, nullptr);
}

void OpenWebAddress(LPCWSTR address) {
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof info;
  info.lpFile = address;
  ShellExecuteEx(&info);
}
