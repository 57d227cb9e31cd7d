// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule's shared state - the Quick values and the one pending notification - is read and
// rewritten by every role, and the roles run as separate processes that can meet (a login after a
// missed alarm, a clock change at alarm time, two logins, the open window). Each role's run from
// its save request to its ScheduleNextAlarm is one step under this lock, so that no role reads
// what another is halfway through rewriting and each replaces the notification the last one set.
#pragma once

#include "platform/base/types.h"

#define SCHEDULE_MUTEX_NAME u"_VUQ_ALVORA_SCHEDULE_MUTEX_"

// How long a role waits for another to finish its step. A role never holds the lock while it waits
// for a person; the bound is for a peer that hangs, after which the role goes on without the lock
// rather than leave an alarm unhandled.
constexpr DWORD kScheduleLockWaitMs = 20000;

// Takes the lock within the bound; the handle to give back, or null when it could not be had (the
// role then goes on alone, and a line on stderr says so).
HANDLE TakeScheduleLock();
// The same within wait_ms: the alert role does not keep a ring waiting for a peer.
HANDLE TakeScheduleLockWithin(DWORD wait_ms);
// Gives the lock back and closes the handle. A handle that was already given back, or null, is
// left alone, so a step may end early (before a message box) and its caller still release.
void ReleaseScheduleLock(HANDLE lock);
// Gives back the lock this process holds, if any: before anything that waits for a person.
void ReleaseHeldScheduleLock();
