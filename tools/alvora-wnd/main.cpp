// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-wnd: lists the top-level windows of the user's processes and sends one a message.
//
//   alvora-wnd list
//   alvora-wnd send CLASS TITLE MESSAGE [WPARAM [LPARAM]]
//
// Numbers are decimal or 0x hexadecimal. `send` prints the window procedure's result; the exit
// status is 1 when no window matches, 2 when the window did not answer or refused the message,
// 64 for a wrong command line.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_list.h"

namespace {

constexpr int kUsage = 64;

int Usage() {
  std::fprintf(stderr,
               "usage: alvora-wnd list\n"
               "       alvora-wnd send CLASS TITLE MESSAGE [WPARAM [LPARAM]]\n");
  return kUsage;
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
  if (argc < 5 || argc > 7) return Usage();
  long long message = 0, wparam = 0, lparam = 0;
  if (!ParseNumber(argv[4], &message) || message < 0 || message > 0xFFFFFFFFll ||
      (argc > 5 && !ParseNumber(argv[5], &wparam)) ||
      (argc > 6 && !ParseNumber(argv[6], &lparam))) {
    return Usage();
  }
  std::u16string class_name = alvora::FromUtf8(argv[2]);
  std::u16string title = alvora::FromUtf8(argv[3]);
  HWND window = FindWindowW(class_name.c_str(), title.c_str());
  if (!window) {
    std::fprintf(stderr, "alvora-wnd: no window of class \"%s\" titled \"%s\"\n", argv[2], argv[3]);
    return 1;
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
    return error == ERROR_INVALID_WINDOW_HANDLE ? 1 : 2;
  }
  std::printf("%" PRId32 "\n", static_cast<int32_t>(result));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0 && argc == 2) return List();
  if (argc >= 2 && std::strcmp(argv[1], "send") == 0) return Send(argc, argv);
  return Usage();
}
