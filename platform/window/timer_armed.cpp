// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window/timer_armed.h"

#include "platform/window/window_internal.h"

namespace alvora {

bool LatestTimerArmedSince(HWND window, Clock::time_point since, Clock::time_point* due) {
  auto queue = CurrentQueue();
  bool found = false;
  for (const Timer& timer : queue->timers) {
    // A timer is due one period after it was set (or last fired).
    if (timer.window != window || timer.due - std::chrono::milliseconds(timer.period) < since) {
      continue;
    }
    if (!found || timer.due > *due) *due = timer.due;
    found = true;
  }
  return found;
}

}  // namespace alvora
