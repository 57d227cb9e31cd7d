// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: what a window's timers say about what its procedure has in mind. The phone
// alert window tells how long a snooze lasts from the timer its sink set for the snooze.
#pragma once

#include <chrono>

#include "platform/base/types.h"

namespace alvora {

// The latest due time among the timers of the window (a window of the calling thread) that were
// set or reset at or after since; false when there is none.
bool LatestTimerArmedSince(HWND window, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::time_point* due);

}  // namespace alvora
