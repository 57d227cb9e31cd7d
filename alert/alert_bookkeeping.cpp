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

// Setting the next alarm replaces the started notification, and with it ends the service's care
// for the occurrence: from then on an alert that dies is not started again. So it waits until the
// ring has sounded.
void ScheduleAfterTheRing(AlertBookkeeping* book) {
  ScheduleNextAlarmAfterRing(book->Fired);
  book->ScheduleLeft = false;
}

bool IsToldPassedOver(const PassedOver& passed, AlarmTime occurrence) {
  for (int i = 0; i < passed.ToldCount; ++i) {
    if (passed.Told[i] == occurrence) return true;
  }
  return false;
}

}  // namespace

void BeginAlertBookkeeping(AlertBookkeeping* book) {
  const HANDLE lock = TakeScheduleLockWithin(book->LockWaitMs);
  alvora::SetRegistryBusyTimeout(book->HiveWaitMs);
  // A running main window may hold edits only in memory: they reach the registry first.
  BOOL answered = TRUE;
  SendToWindowWithin(MSG_SAVE_SETTINGS, MainWindowClass, MainWindowTitle, book->PeerWaitMs,
                     &answered);
  LoadSettings();
  book->WholeStep = lock != nullptr && answered;
}

int HandleFiredOccurrence(AlertBookkeeping* book, AlarmTime fired, const FoundLate& found,
                          PassedOver* passed, bool on_the_services_word) {
  book->Fired = fired;
  book->Found = found;
  book->ScheduleLeft = true;
  book->RollOverLeft = false;
  int ring = 0;
  const bool second_start = StoredHandledOccurrence() == fired;
  // Known before the roll-over, so that the record of it owes the ring: a kill before the ring
  // sounds then finds it owed at the second start, as for any ring.
  book->RingsOnWord =
      on_the_services_word && !second_start && found.LateSeconds <= kLateAlarmSeconds;
  if (second_start) {
    // A second start for an occurrence whose roll-over is stored: the service starts an alert
    // again that died before it set the next alarm. Nothing is rolled over twice, and it rings
    // only when the first start died before its ring had sounded.
    ring = StoredRingOwed() && Settings.Active ? 1 : 0;
    if (ring && found.LateSeconds > kLateAlarmSeconds) {
      TellPassedOver(passed, fired);
      ring = 0;
    }
  } else if (!book->WholeStep) {
    // Another process is inside its step, or the window's edits are not in the store: rolling
    // over now could be overwritten. The decision is taken on what was loaded, and nothing is
    // kept of the trial.
    const AlarmSettings loaded = Settings;
    ring = RollOverPassedOccurrences(fired, found.Now, found.LateSeconds, passed);
    Settings = loaded;
    book->RollOverLeft = true;
  } else if (book->SoundFirst) {
    // The decision on what was loaded. A ring's roll-over waits for its sound, which a slow disk's
    // syncs would otherwise hold up; the store keeps no record of the occurrence until then, so a
    // kill meanwhile leaves the service's second start to ring it as a first start. The lock is
    // not held over the sound (a device's open may wait): the commit takes it again, as after a
    // start that found it held. A silent occurrence has no sound to wait for.
    const AlarmSettings loaded = Settings;
    ring = RollOverPassedOccurrences(fired, found.Now, found.LateSeconds, passed);
    Settings = loaded;
    if (ring || book->RingsOnWord) {
      book->RollOverLeft = true;
    } else {
      bool saved = false;
      HandleFiredAlarm(fired, &saved, true, &found, nullptr, book->RingsOnWord);
      book->RollOverLeft = !saved;
    }
  } else {
    bool saved = false;
    ring = HandleFiredAlarm(fired, &saved, true, &found, passed, book->RingsOnWord);
    // The hive is held: each write of the schedule would wait its bound too. The service keeps
    // the started notification until the next one is set, so the chain holds meanwhile.
    book->RollOverLeft = !saved;
  }
  // The store could not take (or give back) the change that set this alarm: the settings loaded
  // are older than the alarm, and the service's word is the one that holds.
  if (on_the_services_word && !second_start && !ring) {
    if (book->RingsOnWord) {
      ring = 1;
    } else if (passed && !IsToldPassedOver(*passed, fired)) {
      TellPassedOver(passed, fired);
    }
  }
  book->RingDone = !ring;
  // Nothing to ring: the next alarm is set at once, still within the start's step.
  if (book->WholeStep && !book->RollOverLeft && book->RingDone) ScheduleAfterTheRing(book);
  return ring;
}

void NoteRingSounded(AlertBookkeeping* book) {
  book->RingDone = true;
}

bool AlertBookkeepingLeft(const AlertBookkeeping& book) {
  return book.RollOverLeft || book.ScheduleLeft;
}

BOOL FinishAlertBookkeeping(AlertBookkeeping* book, BOOL patient) {
  if (!AlertBookkeepingLeft(*book)) return TRUE;
  // A patient try comes once the alert has ended: its ring is over.
  if (patient) book->RingDone = true;
  if (!book->RollOverLeft && !book->RingDone) return FALSE;
  alvora::SetRegistryBusyTimeout(patient ? kOrdinaryHiveWaitMs : book->HiveWaitMs);
  // A patient try goes on without the lock after its bound (and says so), as every role does.
  const HANDLE lock = patient ? TakeScheduleLock() : TakeScheduleLockWithin(0);
  if (!lock && !patient) return FALSE;
  BOOL answered = TRUE;
  SendToWindowWithin(MSG_SAVE_SETTINGS, MainWindowClass, MainWindowTitle,
                     patient ? kOrdinaryPeerWaitMs : book->RetryPeerWaitMs, &answered);
  if (!answered && !patient) {
    ReleaseScheduleLock(lock);
    return FALSE;
  }
  LoadSettings();
  if (book->RollOverLeft) {
    bool saved = false;
    // The handling the start could not finish, on the settings as the store holds them now (the
    // alert already rings or has decided not to).
    HandleFiredAlarm(book->Fired, &saved, !book->RingDone, &book->Found, nullptr,
                     book->RingsOnWord);
    if (saved || patient) book->RollOverLeft = false;
  }
  if (!book->RollOverLeft && book->RingDone) ScheduleAfterTheRing(book);
  ReleaseScheduleLock(lock);
  alvora::SetRegistryBusyTimeout(kOrdinaryHiveWaitMs);
  return AlertBookkeepingLeft(*book) ? FALSE : TRUE;
}
