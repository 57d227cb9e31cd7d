// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: typed alarm times under a 24-hour, a 12-hour and the C locale. The first byte picks
// the locale, the rest is UTF-16 text as the edit box hands it over. A parse that succeeds must
// give a minute of the day, and formatting that minute must read back as the same minute (ko_KR
// writes its designator first, "오전 7:30").
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/locale/locale.h"
#include "ui/main/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kLocales[] = {"en_US", "de_DE", "C", "ko_KR", "ar_EG"};
  const char* locale = kLocales[data[0] % (sizeof kLocales / sizeof kLocales[0])];
  alvora::SetLocaleOverride(locale);
  size_t units = (size - 1) / 2;
  // Exactly as long as the input plus its terminator, so that a read past the end shows.
  std::vector<WCHAR> text(units + 1, 0);
  std::memcpy(text.data(), data + 1, units * 2);
  LONG minute = -1;
  if (ParseTimeText(text.data(), &minute)) {
    if (minute < 0 || minute >= 1440) std::abort();
    std::vector<WCHAR> formatted(TIME_TEXT_UNITS, 0);
    FormatMinuteOfDay(minute, formatted.data());
    LONG again = -1;
    if (!ParseTimeText(formatted.data(), &again) || again != minute) std::abort();
  }
  return 0;
}
