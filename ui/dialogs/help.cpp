// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/help.h"

#include "app/module_path.h"
#include "core/resource_text.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/shell/help_launch.h"
#include "platform/shell/web_launch.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"

namespace {

constexpr WCHAR kCaption[] = u"VUQ:: Alvora";

// The box over the window that asked (the one with the keyboard: F1 or the click came from it).
void TellWhereToOpen(UINT text_id, LPCWSTR where) {
  WCHAR format[RESOURCE_TEXT_UNITS];
  LoadResourceText(text_id, format, RESOURCE_TEXT_UNITS);
  // The translated text holds exactly one %s (a check of the string tables sees to it); the
  // path or address is cut where the buffer ends rather than overrunning it.
  WCHAR text[RESOURCE_TEXT_UNITS + 324];
  wsprintfW(text, format, where);
  MessageBoxW(GetActiveWindow(), text, kCaption, MB_ICONINFORMATION);
}

}  // namespace

void ShowHelpTopic(LPCWSTR topic) {
  // The executable's path (at most MAX_PATH - 1 units), "html#" and the longest topic fit.
  WCHAR command_line[324];
  GetModuleFileWithExtension(command_line, u"html#");
  if (!command_line[0] || lstrlenW(command_line) + lstrlenW(topic) >= 324) return;
  lstrcatW(command_line, topic);
  if (CreateProcessW(u"peghelp.exe", command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     nullptr, nullptr)) {
    return;
  }
  WCHAR guide[324];
  if (GetLastError() == ERROR_NO_ASSOCIATION && alvora::GetHelpFilePath(command_line, guide, 324)) {
    TellWhereToOpen(IDS_HELP_NO_VIEWER, guide);
  } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
    WCHAR text[RESOURCE_TEXT_UNITS];
    MessageBoxW(GetActiveWindow(), LoadResourceText(IDS_HELP_MISSING, text, RESOURCE_TEXT_UNITS),
                kCaption, MB_ICONWARNING);
  }
}

void OpenWebAddress(LPCWSTR address) {
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof info;
  info.lpFile = address;
  if (!ShellExecuteEx(&info) && GetLastError() == ERROR_NO_ASSOCIATION)
    TellWhereToOpen(IDS_WEB_NO_BROWSER, address);
}
