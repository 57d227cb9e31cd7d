// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping of a requested local reading to the instant it rings, across the zone's changes.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/notify/service_localtime.h"

namespace alvora::notifyd {
namespace {

// Checks how a requested local reading becomes an instant, how readings are validated and turned
// into text and back, and which zone file TZ names. The conversions depend on the process-wide TZ
// variable, so a guard object sets the zone, calls tzset and puts the earlier value back when it
// leaves scope. Table cases carry a reading, the instant of the request and the expected instant.
// The last test changes TZ by hand, because its cases include an unset variable.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may not outlive the setenv that follows.
    if (had_) old_ = old;
    setenv("TZ", (":/usr/share/zoneinfo/" + zone).c_str(), 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells an unset TZ from an empty one, which mean different zones to the C library.
  bool had_ = false;
  std::string old_;
};

struct MappingCase {
  const char* what;
  const char* zone;
  LocalTime due;
  int64_t reference;
  int64_t expected;
};

// Berlin leaves 02:30 out on 29 March, so the expected instant is 01:00 UTC, the first second
// after the gap, not 02:30 carried over it to 03:30. On 25 October 02:30 shows at 1792888200 and
// again 3600 s later at 1792891800; a request at 02:45 summer time lies between them and gets the
// second. Lord Howe shifts by half an hour, so its two showings are 1800 s apart.
TEST(LocalToInstant, FollowsTheZoneAcrossGapsAndRepeatedHours) {
  const MappingCase cases[] = {
      {"plain summer morning", "Europe/Berlin", {2026, 6, 1, 7, 0, 0}, 1780264800, 1780290000},
      {"skipped 02:30 rings at the end of the gap (03:00 CEST)",
       "Europe/Berlin",
       {2026, 3, 29, 2, 30, 0},
       1774695600,
       1774746000},
      {"repeated 02:30 rings at its first showing",
       "Europe/Berlin",
       {2026, 10, 25, 2, 30, 0},
       1792836000,
       1792888200},
      {"requested between the two showings: the second one",
       "Europe/Berlin",
       {2026, 10, 25, 2, 30, 0},
       1792889100,
       1792891800},
      {"requested after both showings: due at once",
       "Europe/Berlin",
       {2026, 10, 25, 2, 30, 0},
       1792892700,
       1792892700},
      {"a reading already past: due at once",
       "Europe/Berlin",
       {2026, 6, 1, 7, 0, 0},
       1780290001,
       1780290001},
      {"a reading due exactly at the request",
       "Europe/Berlin",
       {2026, 6, 1, 7, 0, 0},
       1780290000,
       1780290000},
      {"half-hour gap", "Australia/Lord_Howe", {2026, 10, 4, 2, 15, 0}, 1791028800, 1791041400},
      {"half-hour repeat, first showing",
       "Australia/Lord_Howe",
       {2026, 4, 5, 1, 45, 0},
       1775304000,
       1775313900},
      {"half-hour repeat, second showing",
       "Australia/Lord_Howe",
       {2026, 4, 5, 1, 45, 0},
       1775313901,
       1775315700},
      {"UTC has no gaps", "UTC", {2026, 3, 29, 2, 30, 0}, 0, 1774751400},
  };
  for (const MappingCase& c : cases) {
    // Built anew for each case, so the zone is in force before the conversion and undone before
    // the next one.
    ZoneScope zone(c.zone);
    EXPECT_EQ(LocalToInstant(c.due, c.reference), c.expected) << c.what;
  }
}

TEST(LocalToInstant, FormatsTheRingingTimeInLocalTime) {
  ZoneScope zone("Europe/Berlin");
  EXPECT_EQ(FormatLocal(1774746000), "2026-03-29 03:00:00");
  EXPECT_EQ(FormatLocal(1792891800), "2026-10-25 02:30:00");
}

// 2100 is no leap year but 2000 is, which covers both century rules; second 60 is refused.
TEST(LocalReading, AcceptsOnlyCalendarReadings) {
  const struct {
    LocalTime time;
    bool valid;
  } cases[] = {
      {{2024, 2, 29, 23, 59, 59}, true}, {{2026, 2, 29, 0, 0, 0}, false},
      {{2026, 13, 1, 0, 0, 0}, false},   {{2026, 4, 31, 0, 0, 0}, false},
      {{2026, 1, 1, 24, 0, 0}, false},   {{2026, 1, 1, 0, 60, 0}, false},
      {{2026, 1, 1, 0, 0, 60}, false},   {{1600, 12, 31, 0, 0, 0}, false},
      {{2100, 2, 29, 0, 0, 0}, false},   {{2000, 2, 29, 0, 0, 0}, true},
      {{2026, 0, 1, 0, 0, 0}, false},    {{2026, 1, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidLocalTime(c.time), c.valid) << FormatReading(c.time, ' ');
  }
}

TEST(LocalReading, RoundTripsThroughText) {
  LocalTime time{2026, 12, 22, 7, 5, 9};
  LocalTime parsed;
  ASSERT_TRUE(ParseReading(FormatReading(time, 'T'), &parsed));
  EXPECT_EQ(parsed, time);
  for (const char* bad : {"2026-02-30T07:00:00", "2026-12-22T07:00", "2026-12-22T07:00:00x",
                          "2026-12-22X07:00:00", ""}) {
    EXPECT_FALSE(ParseReading(bad, &parsed)) << bad;
  }
}

// A POSIX rule string names no file and gives an empty path, while a relative name is looked up
// below the zoneinfo folder.
TEST(ZoneFile, NamesTheFileBehindTz) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  const struct {
    const char* tz;  // null: unset
    std::string file;
  } cases[] = {
      {nullptr, "/etc/localtime"},        {":/tmp/some/zone", "/tmp/some/zone"},
      {"/tmp/other", "/tmp/other"},       {":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", ""}, {"", ""},
  };
  for (const auto& c : cases) {
    if (c.tz) {
      setenv("TZ", c.tz, 1);
    } else {
      unsetenv("TZ");
    }
    EXPECT_EQ(ZoneFilePath(), c.file) << (c.tz ? c.tz : "(unset)");
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
}  // namespace alvora::notifyd
