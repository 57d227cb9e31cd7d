// SPDX-License-Identifier: GPL-3.0-or-later
// notify_client_probe APP: sets a notification for APP a year from now and prints the handle
// (0 and the error code on failure).
#include <cstdio>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/notify/notify.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::u16string app = alvora::FromUtf8(argv[1]);
  for (char16_t& c : app) c = c == u'/' ? u'\\' : c;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // A year ahead: well in the future whatever the hour.
  now.wYear = static_cast<WORD>(now.wYear + 1);
  if (now.wDay > 28) now.wDay = 28;
  CE_NOTIFICATION_TRIGGER trigger{};
  trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
  trigger.dwType = CNT_CLASSICTIME;
  trigger.lpszApplication = app.data();
  trigger.stStartTime = now;
  CE_USER_NOTIFICATION user{};
  HANDLE handle = CeSetUserNotificationEx(nullptr, &trigger, &user);
  std::printf("%lu %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)),
              static_cast<unsigned long>(handle ? 0 : GetLastError()));
  return handle ? 0 : 1;
}
