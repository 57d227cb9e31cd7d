// SPDX-License-Identifier: GPL-3.0-or-later
// `alvora-notifyd check`: whether an alarm set now will ring, told part by part in plain words.
// Linked into alvora-notifyd-check alone (with ALSA, SQLite and libdbus), never into the service.
#pragma once

#include <cstdio>

#include "platform/notify/service_check.h"

namespace alvora::notifyd {

inline constexpr int kCheckWillRing = 0;
inline constexpr int kCheckWillNotRing = 1;

// Looks at every part an alarm passes through (the service and how it starts at login, the wake
// from suspend, the next pending alarm, the sound device, the vibrator, the modem), one line each,
// then a verdict. Changes nothing: a service that does not run is not started, a bad state file
// is not moved aside. kCheckWillRing when an alarm set now will ring. The service's own
// capabilities are this process's, its program the one beside this executable.
int RunHealthCheck(FILE* out);

// The same, for the service the facts tell of (alvora-notifyd-check, run by `alvora-notifyd
// check`, is told them by the service's process).
int RunHealthCheck(FILE* out, const ServiceFacts& facts);

}  // namespace alvora::notifyd
