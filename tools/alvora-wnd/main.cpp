// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-wnd: lists the top-level windows of the user's processes and sends one a message.
//
//   alvora-wnd list
//   alvora-wnd send CLASS TITLE MESSAGE [WPARAM [LPARAM]]
//   alvora-wnd --help | -h | --version
//
// Numbers are decimal or 0x hexadecimal. `send` prints the window procedure's result; the exit
// status is 1 when no window matches, 2 for a wrong command line (as every command of the
// program), 3 when the window did not answer or refused the message.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_list.h"

namespace {

constexpr int kExitNoWindow = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotAnswered = 3;

void PrintUsage() {
  std::fputs(
      "Usage: alvora-wnd list\n"
      "       alvora-wnd send CLASS TITLE MESSAGE [WPARAM [LPARAM]]\n"
      "       alvora-wnd --help | --version\n"
      "Lists the top-level windows of the user's processes, or sends the window of that class and\n"
      "title a message and prints its result. Numbers are decimal or 0x hexadecimal.\n"
      "Exit status: 0 done, 1 no such window, 2 a usage error, 3 the window did not answer or\n"
      "refused the message.\n",
      stdout);
}

// A usage error: one line that says what is wrong, and where the usage is.
int UsageError(const char* what) {
  std::fprintf(stderr, "alvora-wnd: %s\nTry 'alvora-wnd --help' for more information.\n", what);
  return kExitUsage;
}

// Decimal or 0x-prefixed hexadecimal, optionally negative; false for anything else.
bool ParseNumber(const char* text, long long* value) {
  const char* digits = text;
  bool negative = false;
  if (*digits == '-') {
    negative = true;
    ++digits;
  }
  int base = 10;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  if (!*digits) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long magnitude = std::strtoull(digits, &end, base);
  if (errno != 0 || *end || digits[0] == '-' || digits[0] == '+') return false;
  *value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

int List() {
  for (const auto& w : alvora::ListUserWindows()) {
    std::printf("%" PRIu32 "\t%s\t%s\n", w.process, alvora::ToUtf8(w.class_name).c_str(),
                alvora::ToUtf8(w.title).c_str());
  }
  return 0;
}

int Send(int argc, char** argv) {
  if (argc < 5 || argc > 7) return UsageError("send takes CLASS TITLE MESSAGE [WPARAM [LPARAM]]");
  long long message = 0, wparam = 0, lparam = 0;
  if (!ParseNumber(argv[4], &message) || message < 0 || message > 0xFFFFFFFFll ||
      (argc > 5 && !ParseNumber(argv[5], &wparam)) ||
      (argc > 6 && !ParseNumber(argv[6], &lparam))) {
    return UsageError("MESSAGE, WPARAM and LPARAM are decimal or 0x hexadecimal numbers");
  }
  std::u16string class_name = alvora::FromUtf8(argv[2]);
  std::u16string title = alvora::FromUtf8(argv[3]);
  HWND window = FindWindowW(class_name.c_str(), title.c_str());
  if (!window) {
    std::fprintf(stderr, "alvora-wnd: no window of class \"%s\" titled \"%s\"\n", argv[2], argv[3]);
    return kExitNoWindow;
  }
  DWORD_PTR result = 0;
  SetLastError(0);
  if (!SendMessageTimeoutW(window, static_cast<UINT>(message), static_cast<WPARAM>(wparam),
                           static_cast<LPARAM>(lparam), SMTO_ABORTIFHUNG, 10000, &result)) {
    DWORD error = GetLastError();
    std::fprintf(stderr, "alvora-wnd: %s\n",
                 error == ERROR_NOT_SUPPORTED ? "this message cannot be sent to another process"
                 : error == ERROR_TIMEOUT     ? "the window did not answer in time"
                                              : "the window is gone");
    return error == ERROR_INVALID_WINDOW_HANDLE ? kExitNoWindow : kExitNotAnswered;
  }
  std::printf("%" PRId32 "\n", static_cast<int32_t>(result));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command");
  const std::string command = argv[1];
  if (argc == 2 && (command == "--help" || command == "-h")) {
    PrintUsage();
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::printf("alvora-wnd %s\n", ALVORA_VERSION);
    return 0;
  }
  if (command == "list") return argc == 2 ? List() : UsageError("list takes no arguments");
  if (command == "send") return Send(argc, argv);
  return UsageError(("unknown command '" + command + "'").c_str());
}
