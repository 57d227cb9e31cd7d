// SPDX-License-Identifier: GPL-3.0-or-later
// `alvora-notifyd check`: whether an alarm set now will ring, told part by part in plain words.
#pragma once

#include <cstdio>

namespace alvora::notifyd {

inline constexpr int kCheckWillRing = 0;
inline constexpr int kCheckWillNotRing = 1;

// Looks at every part an alarm passes through (the service and how it starts at login, the wake
// from suspend, the next pending alarm, the sound device, the vibrator, the modem), one line each,
// then a verdict. Changes nothing: a service that does not run is not started, a bad state file
// is not moved aside. kCheckWillRing when an alarm set now will ring.
int RunHealthCheck(FILE* out);

}  // namespace alvora::notifyd
