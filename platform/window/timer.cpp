// SPDX-License-Identifier: GPL-3.0-or-later
// Window and thread timers. They live in the owner thread's queue and become WM_TIMER there.
#include "platform/window/timer.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/window/window_internal.h"

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  if (window) {
    DWORD thread = 0;
    if (!alvora::OwnerOf(window, &thread, nullptr) || thread != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  auto queue = alvora::CurrentQueue();
  UINT period = std::clamp<UINT>(elapse, 10u, 0x7fffffffu);
  auto due = alvora::Clock::now() + std::chrono::milliseconds(period);
  auto& timers = queue->timers;
  auto found = std::find_if(timers.begin(), timers.end(), [&](const alvora::Timer& t) {
    return t.window == window && t.id == id;
  });
  if (found != timers.end() && (window || id != 0)) {
    found->period = period;
    found->procedure = procedure;
    found->due = due;
  } else {
    if (!window) {
      // A thread timer gets an id of its own that no running thread timer has.
      do {
        id = queue->next_thread_timer++;
        if (id == 0) id = queue->next_thread_timer++;
      } while (std::any_of(timers.begin(), timers.end(),
                           [&](const alvora::Timer& t) { return !t.window && t.id == id; }));
    }
    timers.push_back(alvora::Timer{window, id, period, procedure, due});
  }
  // A Qt modal loop may be running: its side of the queue re-arms for the new due time.
  queue->Wake();
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto queue = alvora::CurrentQueue();
  size_t removed = std::erase_if(
      queue->timers, [&](const alvora::Timer& t) { return t.window == window && t.id == id; });
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
