// SPDX-License-Identifier: GPL-3.0-or-later
// The process's arguments in the platform's form, kept for GetCommandLineW and for Qt. Each image
// of the program sets them at its start: the executable's main() and the windowed module's load.
#include <string>

#include "platform/base/module.h"
#include "platform/base/startup.h"
#include "platform/base/text.h"

namespace {

int process_argc = 0;
char** process_argv = nullptr;

// Made on first use: a module's start-up sets them before its other static objects are built.
std::u16string& CommandLine() {
  static auto* text = new std::u16string;
  return *text;
}
std::u16string& Arguments() {
  static auto* text = new std::u16string;
  return *text;
}

std::u16string Quoted(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
    return argument;
  std::u16string quoted = u"\"";
  for (char16_t c : argument) {
    if (c == u'"') quoted += u'\\';
    quoted += c;
  }
  return quoted + u"\"";
}

}  // namespace

namespace alvora {

int& ProcessArgc() {
  return process_argc;
}
char** ProcessArgv() {
  return process_argv;
}

void SetProcessArguments(int argc, char** argv) {
  process_argc = argc;
  process_argv = argv;
  std::u16string& arguments = Arguments();
  arguments.clear();
  // A module's start-up gets the process's argv as the loader keeps it, which the code that ran
  // before may have shortened in place (ending it early with a null).
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    if (i > 1) arguments += u' ';
    arguments += Quoted(alvora::FromUtf8(argv[i]));
  }
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  CommandLine() = Quoted(self) + (arguments.empty() ? u"" : u" " + arguments);
}

LPWSTR ProgramArguments() {
  return Arguments().data();
}

}  // namespace alvora

LPWSTR GetCommandLineW() {
  return CommandLine().data();
}
