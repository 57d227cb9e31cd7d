// SPDX-License-Identifier: GPL-3.0-or-later
// The service's decisions, free of I/O: what a request does to the state, what is due, what is
// started after a change of the clock or the zone. Times are CLOCK_REALTIME seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/notify/service_state.h"

namespace alvora::notifyd {

// A change of the offset between the wall clock and the boot-time clock beyond this is a set of
// the clock; a resume leaves the offset as it was. Time-keeping daemons also slew the wall clock,
// at most 500 ppm, so the slew possible since the last look is allowed on top.
inline constexpr int64_t kClockSetThresholdNs = 1000 * 1000 * 1000;
inline constexpr int64_t kMaxSlewDivisor = 2000;  // 1 / 500 ppm

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the application's path
  uint32_t handle = 0;            // the notification started, 0 for an event's application
  int32_t event = 0;              // the event, for an event's application
};

// Whether a started notification is owed past a request: its process still has it to handle,
// and the request's caller is another process (a login, the open window), whose replacement or
// removal must not end the care for the occurrence that was started.
using OwedPredicate = std::function<bool(uint32_t handle)>;
// A started notification that a request left in the service's care under a handle of its own.
struct KeptStarted {
  uint32_t from = 0;  // its handle until the request
  uint32_t to = 0;    // its handle from now on
};

// Adds n (its handle, requested and due are filled in here), or replaces the pending
// notification replace (a started one too, which is then the caller's next one). For a handle no
// longer pending, the pending notification of the same application, kind and arguments is
// replaced (one not started first), else a new one is added. Answers the handle. A started one
// that owed() holds stays, started, under a new handle told in *kept, and n takes its handle.
uint32_t SetNotification(State* state, Notification n, uint32_t replace, int64_t now,
                         const OwedPredicate& owed = {}, KeptStarted* kept = nullptr);
// False when the handle is not pending. A started one that owed() holds stays, under a new
// handle told in *kept.
bool ClearNotification(State* state, uint32_t handle, const OwedPredicate& owed = {},
                       KeptStarted* kept = nullptr);
// Event 0 removes every registration of the application; another event adds one (once).
void RunAtEvent(State* state, int32_t event, const std::string& application);

// The due instants again from the requested readings, after the zone changed or at start-up.
void RecomputeDue(State* state);
// The earliest due instant, INT64_MAX when nothing is pending.
int64_t NextDue(const State& state);

// Marks every notification due at now (due <= now) as started and answers them as launches,
// earliest first; a started one stays until it is replaced or cleared. However late one is, it is
// started as itself (a late one with a log line saying how late): whether a late alarm still rings
// is the application's decision, and only it can roll its schedule over for the occurrence that was
// missed.
std::vector<Launch> TakeDue(State* state, int64_t now);
// The launches of the applications registered for the event, in registration order.
std::vector<Launch> EventLaunches(const State& state, int32_t event);
// The argument vector a due notification is started with. CNT_CLASSICTIME: the application,
// "AppRunToHandleNotification", the requested local reading "YYYY-MM-DDTHH:MM:SS" (which
// occurrence this is, whenever it is started), "+S" with the seconds between its due instant and
// this start (real time: a reading in a spring-forward gap started at the gap's end is +0, which
// the readings alone would make an hour late), then lpszArguments if given. CNT_TIME: the
// application, then lpszArguments if given.
std::vector<std::string> NotificationArgv(const Notification& n, int64_t late_seconds = 0);

// elapsed_ns: boot-time clock since the old offset was taken.
bool IsClockSet(int64_t old_offset_ns, int64_t new_offset_ns, int64_t elapsed_ns);

// What a wake-up starts, in order: what came due (a timer expiry, a resume, the start-up, a set of
// the clock or a change of the zone), then the applications registered for the change, which
// reschedule under the new clock. A zone change first computes the due instants again.
std::vector<Launch> AfterWakeUp(State* state, int64_t now, bool clock_set, bool zone_changed);

// The text of "alvora-notifyd list": the wake-up mode, one tab-separated line per notification
// (handle, local ringing time, application, arguments) in due order, one per registration. In
// the texts a backslash, tab, newline and carriage return are written \\, \t, \n and \r, any
// other control byte \xHH.
std::string Listing(const State& state, bool wakes_machine);

}  // namespace alvora::notifyd
