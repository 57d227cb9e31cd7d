// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role's share of the schedule's state - the roll-over of the fired day, its save, the
// next alarm - when another process holds the schedule lock, the hive or a main window that does
// not answer. The ring never waits for them beyond a short bound: what could not be done before
// the first ring is tried again while it rings and done, at the latest, before the alert ends.
#pragma once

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

// The word that the next alarm could not be made durable waits until the first ring sounds, and
// this long after it: the alert's thread then asks the service once and posts the notice.
#define TIMER_NOT_DURABLE 5
constexpr UINT kNotDurableNoticeDelayMs = 300;

// The alert role's start: the schedule lock, the main window's save and the load of the settings,
// each within its short bound. The lock, if had, is held on (ReleaseHeldScheduleLock gives it
// back).
void BeginAlertBookkeeping();

// Whether the occurrence rings, decided on the loaded settings. With the lock had and the window's
// save done, the day is rolled over, saved and the next alarm set at once, as always; otherwise
// (or when the save found the hive held) only what can be done is, and the rest is left for
// FinishAlertBookkeeping.
int HandleFiredOccurrence(AlarmTime fired);

// True when the alert role has work left.
bool AlertBookkeepingLeft();
// Tries the work left once more: at once (without waiting for the lock, the window or the hive
// beyond the short bounds) while the alert rings, else with the ordinary bounds, after which it is
// done in any case. True when nothing is left.
BOOL FinishAlertBookkeeping(BOOL patient);
