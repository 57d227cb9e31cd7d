// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_localtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include <unistd.h>

namespace alvora::notifyd {
namespace {

constexpr int64_t kHour = 3600;
// Every offset in use lies within a day of UTC, so any instant that can show a reading lies
// within this distance of the reading read as UTC.
constexpr int64_t kReach = 50 * kHour;

int DaysInMonth(int64_t year, int month) {
  using namespace std::chrono;
  const year_month_day_last last{std::chrono::year{static_cast<int>(year)},
                                 month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar (a valid reading's, or the
// system's local date: years well inside what std::chrono::year holds).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{static_cast<int>(year)},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  return sys_days{date}.time_since_epoch().count();
}

// A reading counted as if it were UTC: comparable across offsets.
int64_t ReadingSeconds(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * kHour + t.minute * 60 + t.second;
}

int64_t ReadingAt(int64_t instant, long* offset = nullptr) {
  time_t value = static_cast<time_t>(instant);
  tm local{};
  localtime_r(&value, &local);
  if (offset) *offset = local.tm_gmtoff;
  return DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
         local.tm_hour * kHour + local.tm_min * 60 + local.tm_sec;
}

uint64_t Fnv1a(const std::string& bytes, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

bool IsValidLocalTime(const LocalTime& t) {
  return t.year >= 1601 && t.year <= 30827 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
         t.minute < 60 && t.second >= 0 && t.second < 60;
}

int64_t LocalToInstant(const LocalTime& time, int64_t reference) {
  const int64_t wanted = ReadingSeconds(time);

  // Each offset the zone uses near the reading gives one instant that may show it.
  std::set<long> offsets;
  for (int64_t at = wanted - kReach; at <= wanted + kReach; at += kHour) {
    long offset = 0;
    ReadingAt(at, &offset);
    offsets.insert(offset);
  }
  int64_t best = INT64_MAX;
  for (long offset : offsets) {
    int64_t instant = wanted - offset;
    if (instant >= reference && instant < best && ReadingAt(instant) == wanted) best = instant;
  }
  if (best != INT64_MAX) return best;

  // No instant from reference on shows it: the first one whose reading is at or beyond it is the
  // end of a gap, or reference itself when the reading lies behind.
  int64_t low = reference > wanted - kReach ? reference : wanted - kReach;
  if (ReadingAt(low) >= wanted) return low;
  int64_t high = low;
  while (ReadingAt(high) < wanted) {
    low = high;
    high += kHour;
    if (high > wanted + kReach) return high;  // beyond every offset; never for a real zone
  }
  // Within one hour the reading only moves forward (a gap), so the first such instant is found
  // by halving.
  while (high - low > 1) {
    int64_t middle = low + (high - low) / 2;
    if (ReadingAt(middle) >= wanted) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

std::string FormatLocal(int64_t instant) {
  time_t value = static_cast<time_t>(instant);
  tm local{};
  localtime_r(&value, &local);
  LocalTime reading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
  return FormatReading(reading, ' ');
}

std::string FormatReading(const LocalTime& t, char separator) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day,
                separator, t.hour, t.minute, t.second);
  return text;
}

bool ParseReading(const std::string& text, LocalTime* time) {
  LocalTime t;
  char separator = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d%n", &t.year, &t.month, &t.day, &separator,
                  &t.hour, &t.minute, &t.second, &used) != 7 ||
      static_cast<size_t>(used) != text.size() || (separator != 'T' && separator != ' ') ||
      !IsValidLocalTime(t)) {
    return false;
  }
  *time = t;
  return true;
}

std::string ZoneFilePath() {
  const char* tz = std::getenv("TZ");
  if (!tz) return "/etc/localtime";
  std::string name = tz;
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name.empty()) return {};
  if (name[0] == '/') return name;
  const char* dir = std::getenv("TZDIR");
  std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

void ReloadZone() {
  const char* tz = std::getenv("TZ");
  if (!tz) {
    tzset();  // without TZ the C library looks at /etc/localtime again by itself
    return;
  }
  std::string saved = tz;
  setenv("TZ", "UTC0", 1);
  tzset();
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

uint64_t ZoneFingerprint() {
  const char* tz = std::getenv("TZ");
  uint64_t hash = Fnv1a(tz ? std::string("TZ=") + tz : std::string("no TZ"));
  std::string path = ZoneFilePath();
  if (path.empty()) return hash;
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fnv1a("missing", hash);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return Fnv1a(bytes, hash);
}

}  // namespace alvora::notifyd
