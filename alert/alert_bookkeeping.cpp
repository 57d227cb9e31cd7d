// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/alert_bookkeeping.h"

#include "core/fired_alarm.h"
#include "core/roll_over.h"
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
// The roll-over of the fired day is not in the store yet.
bool roll_over_left = false;
// The next alarm is not set yet.
bool schedule_left = false;
// The first ring has sounded, or the occurrence does not ring.
bool ring_done = true;
AlarmTime left_fired = 0;
FoundLate left_found = {};

// Setting the next alarm replaces the started notification, and with it ends the service's care
// for the occurrence: from then on an alert that dies is not started again. So it waits until the
// ring has sounded.
void ScheduleAfterTheRing() {
  ScheduleNextAlarmAfterRing(left_fired);
  schedule_left = false;
}

bool IsToldPassedOver(const PassedOver& passed, AlarmTime occurrence) {
  for (int i = 0; i < passed.ToldCount; ++i) {
    if (passed.Told[i] == occurrence) return true;
  }
  return false;
}

}  // namespace

void ClearAlertBookkeeping() {
  whole_step = true;
  roll_over_left = false;
  schedule_left = false;
  ring_done = true;
  left_fired = 0;
  left_found = {};
}

void BeginAlertBookkeeping() {
  ClearAlertBookkeeping();
  const HANDLE lock = TakeScheduleLockWithin(kRingLockWaitMs);
  alvora::SetRegistryBusyTimeout(kRingHiveWaitMs);
  // A running main window may hold edits only in memory: they reach the registry first.
  BOOL answered = TRUE;
  SendToWindowWithin(MSG_SAVE_SETTINGS, MainWindowClass, MainWindowTitle, kRingPeerWaitMs,
                     &answered);
  LoadSettings();
  whole_step = lock != nullptr && answered;
}

int HandleFiredOccurrence(AlarmTime fired, const FoundLate& found, PassedOver* passed,
                          bool on_the_services_word) {
  left_fired = fired;
  left_found = found;
  schedule_left = true;
  roll_over_left = false;
  int ring = 0;
  const bool second_start = StoredHandledOccurrence() == fired;
  if (second_start) {
    // A second start for an occurrence whose roll-over is stored: the service starts an alert
    // again that died before it set the next alarm. Nothing is rolled over twice, and it rings
    // only when the first start died before its ring had sounded.
    ring = StoredRingOwed() && Settings.Active ? 1 : 0;
    if (ring && found.LateSeconds > kLateAlarmSeconds) {
      TellPassedOver(passed, fired);
      ring = 0;
    }
  } else if (!whole_step) {
    // Another process is inside its step, or the window's edits are not in the store: rolling
    // over now could be overwritten. The decision is taken on what was loaded, and nothing is
    // kept of the trial.
    const AlarmSettings loaded = Settings;
    ring = RollOverPassedOccurrences(fired, found.Now, found.LateSeconds, passed);
    Settings = loaded;
    roll_over_left = true;
  } else {
    bool saved = false;
    ring = HandleFiredAlarm(fired, &saved, true, &found, passed);
    // The hive is held: each write of the schedule would wait its bound too. The service keeps
    // the started notification until the next one is set, so the chain holds meanwhile.
    roll_over_left = !saved;
  }
  // The store could not take (or give back) the change that set this alarm: the settings loaded
  // are older than the alarm, and the service's word is the one that holds.
  if (on_the_services_word && !second_start && !ring) {
    if (found.LateSeconds <= kLateAlarmSeconds) {
      ring = 1;
    } else if (passed && !IsToldPassedOver(*passed, fired)) {
      TellPassedOver(passed, fired);
    }
  }
  ring_done = !ring;
  // Nothing to ring: the next alarm is set at once, still within the start's step.
  if (whole_step && !roll_over_left && ring_done) ScheduleAfterTheRing();
  return ring;
}

void NoteRingSounded() {
  ring_done = true;
}

bool AlertBookkeepingLeft() {
  return roll_over_left || schedule_left;
}

BOOL FinishAlertBookkeeping(BOOL patient) {
  if (!roll_over_left && !schedule_left) return TRUE;
  // A patient try comes once the alert has ended: its ring is over.
  if (patient) ring_done = true;
  if (!roll_over_left && !ring_done) return FALSE;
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
  if (roll_over_left) {
    bool saved = false;
    // The handling the start could not finish, on the settings as the store holds them now (the
    // alert already rings or has decided not to).
    HandleFiredAlarm(left_fired, &saved, !ring_done, &left_found);
    if (saved || patient) roll_over_left = false;
  }
  if (!roll_over_left && ring_done) ScheduleAfterTheRing();
  ReleaseScheduleLock(lock);
  alvora::SetRegistryBusyTimeout(kOrdinaryHiveWaitMs);
  return AlertBookkeepingLeft() ? FALSE : TRUE;
}
