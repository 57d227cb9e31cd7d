// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/alert_bookkeeping.h"

#include "core/fired_alarm.h"
#include "core/roll_over.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/registry/store_faults.h"

namespace {

// The registry's own bound for a write lock another process holds.
constexpr int kOrdinaryHiveWaitMs = 5000;
constexpr UINT kOrdinaryPeerWaitMs = 10000;

// True until the start found the lock or the main window held: unit tests that call the handling
// directly get the ordinary order.
bool whole_step = true;
bool work_left = false;
AlarmTime left_fired = 0;

}  // namespace

void BeginAlertBookkeeping() {
  work_left = false;
  const HANDLE lock = TakeScheduleLockWithin(kRingLockWaitMs);
  alvora::SetRegistryBusyTimeout(kRingHiveWaitMs);
  // A running main window may hold edits only in memory: they reach the registry first.
  BOOL answered = TRUE;
  SendToWindowWithin(MSG_SAVE_SETTINGS, MainWindowClass, MainWindowTitle, kRingPeerWaitMs,
                     &answered);
  LoadSettings();
  whole_step = lock != nullptr && answered;
}

int HandleFiredOccurrence(AlarmTime fired) {
  if (!whole_step) {
    // Another process is inside its step, or the window's edits are not in the store: rolling
    // over now could be overwritten. The decision is taken on what was loaded, and nothing is
    // kept of the trial.
    const AlarmSettings loaded = Settings;
    const int ring = RollOverFiredDay(fired);
    Settings = loaded;
    work_left = true;
    left_fired = fired;
    return ring;
  }
  bool saved = false;
  const int ring = HandleFiredAlarm(fired, &saved);
  if (!saved) {
    // The hive is held: each write of the schedule would wait its bound too. The service keeps
    // the started notification until the next one is set, so the chain holds meanwhile.
    work_left = true;
    left_fired = fired;
    return ring;
  }
  // Set before the alert starts, so a later alarm may come due while this one still rings.
  ScheduleNextAlarm(&fired);
  return ring;
}

bool AlertBookkeepingLeft() {
  return work_left;
}

BOOL FinishAlertBookkeeping(BOOL patient) {
  if (!work_left) return TRUE;
  alvora::SetRegistryBusyTimeout(patient ? kOrdinaryHiveWaitMs : kRingHiveWaitMs);
  // A patient try goes on without the lock after its bound (and says so), as every role does.
  const HANDLE lock = patient ? TakeScheduleLock() : TakeScheduleLockWithin(0);
  if (!lock && !patient) return FALSE;
  BOOL answered = TRUE;
  SendToWindowWithin(MSG_SAVE_SETTINGS, MainWindowClass, MainWindowTitle,
                     patient ? kOrdinaryPeerWaitMs : kRetryPeerWaitMs, &answered);
  if (!answered && !patient) {
    ReleaseScheduleLock(lock);
    return FALSE;
  }
  LoadSettings();
  bool saved = false;
  // The handling the start could not finish, on the settings as the store holds them now (the
  // alert already rings or has decided not to).
  HandleFiredAlarm(left_fired, &saved);
  if (saved || patient) {
    ScheduleNextAlarm(&left_fired);
    work_left = false;
  }
  ReleaseScheduleLock(lock);
  alvora::SetRegistryBusyTimeout(kOrdinaryHiveWaitMs);
  return work_left ? FALSE : TRUE;
}
