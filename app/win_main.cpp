// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the command line chooses the role.
#include <cstdio>

#include "app/roles.h"
#include "platform/base/startup.h"

namespace {

constexpr WCHAR kHelp[] = u"--help";
constexpr WCHAR kShortHelp[] = u"-h";
constexpr WCHAR kVersion[] = u"--version";

bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// A user's --help or --version alone, with no role word: answered before any role starts, so
// that asking changes nothing (no settings, no autostart entry, no service). Every other command
// line keeps its role; 1 when it was one of these.
int AnsweredOption(const WCHAR* command_line) {
  if (!command_line) return 0;
  if (SameText(command_line, kHelp) || SameText(command_line, kShortHelp)) {
    std::fputs(
        "Usage: alvora\n"
        "       alvora --help | --version\n"
        "Shows the weekly alarm clock: one alarm time for each day of the week, and a one-off\n"
        "change for this week. Only one window runs; a second start brings it to the front.\n"
        "\n"
        "The system starts alvora with one of these words: AppRunToHandleNotification (an alarm\n"
        "is due), AppRunAfterTimeChange or AppRunAfterTzChange (the clock or the time zone was\n"
        "changed) and JustRegister (at login).\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n",
        stdout);
    return 1;
  }
  if (SameText(command_line, kVersion)) {
    std::printf("alvora %s\n", ALVORA_VERSION);
    return 1;
  }
  return 0;
}

}  // namespace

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
      if (AnsweredOption(command_line)) return 0;
      return RunInteractiveRole(instance);
  }
}
