// SPDX-License-Identifier: GPL-3.0-or-later
// A snooze's end handed to the timed-notification service as well as to the alert window's timer:
// a crash, an OOM kill or a logout during the snooze would otherwise lose the ring. If the alert is
// gone at that time, the service starts the alert role for it and it rings.
#pragma once

#include "platform/base/types.h"

// The word the service starts the alert role with after the time and lateness, for a snooze's end.
#define SNOOZE_END_WORD u"Snooze"
// The service's notification comes this long after the window's own timer, so a running alert
// always rings first and withdraws it.
constexpr DWORD kSnoozeEndGraceSeconds = 2;

// Sets (or moves) the notification for the end of a snooze of that many seconds from now.
void RegisterSnoozeEnd(DWORD seconds);
// Withdraws it, if one is set: the alert rings it itself, or it was dismissed or taken over.
void WithdrawSnoozeEnd();
