// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role's share of the schedule's state - the roll-over of the fired day, its save, the
// next alarm - when another process holds the schedule lock, the hive or a main window that does
// not answer. The ring never waits for them beyond a short bound: what could not be done before
// the first ring is tried again while it rings and done, at the latest, before the alert ends.
#pragma once

#include "core/fired_alarm.h"
#include "core/settings.h"
#include "platform/base/types.h"

// How long the alert role waits before its ring for each thing another process may hold.
constexpr DWORD kRingLockWaitMs = 250;
constexpr UINT kRingPeerWaitMs = 250;
constexpr int kRingHiveWaitMs = 250;

// While work is left, the alert window tries again at this interval, each try waiting at most
// kRetryPeerWaitMs for the main window: the ring's own messages wait meanwhile.
#define TIMER_BOOKKEEPING 4
constexpr UINT kBookkeepingRetryMs = 1000;
constexpr UINT kRetryPeerWaitMs = 100;

// The first ring counts as sounded when its sound has played to its end, when the user answers
// (Dismiss, Snooze) or at the latest this long after it began (a long sound, or none could be
// played): the next alarm is set then, and the word that it could not be made durable is said.
#define TIMER_RING_SOUNDED 5
constexpr UINT kRingSoundedBoundMs = 5000;

// One alert run's share of the schedule, carried from its start to its end (the alert keeps it in
// AlertState): what is done, what is left, and how long each try may wait for what others hold.
// The value as constructed is a start that had the lock and the window's save: callers that
// handle an occurrence directly get the ordinary order.
struct AlertBookkeeping {
  // The start had the schedule lock and the main window's edits are in the store.
  bool WholeStep = true;
  // The roll-over of the fired day is not in the store yet.
  bool RollOverLeft = false;
  // The next alarm is not set yet.
  bool ScheduleLeft = false;
  // The first ring has sounded, or the occurrence does not ring.
  bool RingDone = true;
  AlarmTime Fired = 0;
  FoundLate Found = {};
  // It rings on the service's word, whatever the settings say: the store is to owe its ring.
  bool RingsOnWord = false;
  // The alert role's order: the start decides whether it rings, the sound begins, and only then
  // is the roll-over committed (the first FinishAlertBookkeeping, at once after the sound has
  // begun), so that a slow disk's syncs never delay the first sample. A kill before the commit
  // leaves no record: the service's second start rolls over and rings as a first one would.
  bool SoundFirst = false;
  // The short bounds of the start and of each try while it rings.
  DWORD LockWaitMs = kRingLockWaitMs;
  UINT PeerWaitMs = kRingPeerWaitMs;
  int HiveWaitMs = kRingHiveWaitMs;
  UINT RetryPeerWaitMs = kRetryPeerWaitMs;
};

// The alert role's start: the schedule lock, the main window's save and the load of the settings,
// each within the short bounds book carries. The lock, if had, is held on
// (ReleaseHeldScheduleLock gives it back). What it found is in *book; nothing else is kept.
void BeginAlertBookkeeping(AlertBookkeeping* book);

// Whether the occurrence rings, decided on the loaded settings. With the lock had and the window's
// save done, the day is rolled over and saved at once, with the record that the occurrence is
// handled and, when it rings, that its ring is owed; otherwise (or when the save found the hive
// held) only the decision is taken, and the roll-over is left for FinishAlertBookkeeping. A
// second start for an occurrence the store records as handled rolls nothing over and rings only
// when the ring is still owed. The next alarm is set at once when nothing rings; else it waits
// for NoteRingSounded, so that the service starts the alert again if it dies before its ring.
// With book->SoundFirst, a ringing occurrence's roll-over is left for FinishAlertBookkeeping as
// well, to be tried once its sound has begun; one that does not ring is committed at once. found
// says when and how late it was found: every occurrence passed over up to then is
// rolled over too, and what the user is to be told of goes to *passed (HandleFiredAlarm).
// on_the_services_word: the occurrence is one the store does not know, taken because the store
// could not be written or read (it may lack the change that set it): it rings whatever the
// loaded settings say (within the late rule), unless the store records it as handled.
int HandleFiredOccurrence(AlertBookkeeping* book, AlarmTime fired, const FoundLate& found,
                          PassedOver* passed, bool on_the_services_word = false);

// The first ring has sounded (or the alert ends): the next alarm may be set.
void NoteRingSounded(AlertBookkeeping* book);

// True when the alert role has work left.
bool AlertBookkeepingLeft(const AlertBookkeeping& book);
// Tries the work left once more: at once (without waiting for the lock, the window or the hive
// beyond the short bounds) while the alert rings, else with the ordinary bounds, after which it is
// done in any case. True when nothing is left.
BOOL FinishAlertBookkeeping(AlertBookkeeping* book, BOOL patient);
