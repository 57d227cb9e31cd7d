// SPDX-License-Identifier: GPL-3.0-or-later
// What the role tests read back from the world's clock and hive: today's day number, an alarm
// time on it, the pending alarm time and a stored DWORD.
#pragma once

#include <cstdint>
#include <string>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"

namespace role_test {

// Today's day number since 1601, from the local clock.
inline uint64_t TodayNumber() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file_time;
  SystemTimeToFileTime(&now, &file_time);
  const uint64_t ticks =
      (static_cast<uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
  return ticks / 10000000ull / 86400ull;
}

inline AlarmTime At(uint64_t day_number, int minute) {
  return (day_number * 86400ull + static_cast<uint64_t>(minute) * 60ull) * 10000000ull;
}

// The alarm time the last schedule stored.
inline AlarmTime PendingTime() {
  return (static_cast<AlarmTime>(ReadQuickValue(u"AlarmTimeHi", 0)) << 32) |
         ReadQuickValue(u"AlarmTimeLo", 0);
}

// A DWORD below the settings key; 0xFFFFFFFF when the key or the value is missing.
inline DWORD StoredDword(const char16_t* subkey, const char16_t* name) {
  std::u16string path = std::u16string(SETTINGS_KEY_PATH) + subkey;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  DWORD value = 0xFFFFFFFF, type = 0, size = 4;
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

}  // namespace role_test
