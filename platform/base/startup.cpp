// main() of build/alvora. The program's entry point is WinMain, as on the platform it was written
// for; this is the start-up code that calls it. Static objects (the program's records) are built
// before main runs and destroyed after it returns, in the C++ way.
#include "platform/base/startup.h"

#include <string>

#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/text.h"

namespace {

int process_argc = 0;
char** process_argv = nullptr;
std::u16string command_line;
std::u16string arguments;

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
}  // namespace alvora

LPWSTR GetCommandLineW() {
  return command_line.data();
}

int main(int argc, char** argv) {
  process_argc = argc;
  process_argv = argv;
  WCHAR self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += u' ';
    arguments += Quoted(alvora::FromUtf8(argv[i]));
  }
  command_line = Quoted(self) + (arguments.empty() ? u"" : u" " + arguments);
  constexpr int kShowNormal = 1;
  return WinMain(GetModuleHandleW(nullptr), nullptr, arguments.data(), kShowNormal);
}
