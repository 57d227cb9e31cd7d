// SPDX-License-Identifier: GPL-3.0-or-later
// Local wall-clock readings and the instants they name, in the process's time zone (TZ as glibc
// reads it). Instants are seconds of CLOCK_REALTIME.
#pragma once

#include <cstdint>
#include <string>

#include "platform/notify/protocol.h"

namespace alvora::notifyd {

using notify::LocalTime;

// A reading that a calendar can show: months 1-12, the days of that month, 00:00:00-23:59:59,
// years 1601-30827.
bool IsValidLocalTime(const LocalTime& time);

// The first instant at or after reference at which the local clock shows time. A reading that
// the clock skips (a spring-forward gap) gives the end of the gap; a reading it shows twice (a
// fall-back hour) gives the first showing at or after reference. A reading that has already
// passed and will not come again gives reference itself: it is due at once.
int64_t LocalToInstant(const LocalTime& time, int64_t reference);

// "YYYY-MM-DD HH:MM:SS" of the instant in local time.
std::string FormatLocal(int64_t instant);
// The same form for a reading ("YYYY-MM-DDTHH:MM:SS" with the T, as the store writes it).
std::string FormatReading(const LocalTime& time, char separator);
bool ParseReading(const std::string& text, LocalTime* time);

// The zone file the C library reads for TZ: TZ=":/path" or "/path" names it, TZ=":Area/City" a
// file below TZDIR (/usr/share/zoneinfo), no TZ /etc/localtime. Empty when TZ is a rule text or
// empty (UTC) and no file stands behind it.
std::string ZoneFilePath();

// Makes the C library read the zone again: it skips the file while TZ keeps its text.
void ReloadZone();

// A digest of what defines the zone (the file's bytes, or TZ's text), to tell a real change of
// the zone from a touch of its file.
uint64_t ZoneFingerprint();

}  // namespace alvora::notifyd
