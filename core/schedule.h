// SPDX-License-Identifier: GPL-3.0-or-later
// The pending alarm: computed from the settings, handed to the timed-notification service as one
// notification, and recorded in "Software\VUQ\Alvora\Quick\" ("AlarmTimeHi", "AlarmTimeLo",
// "AlarmHandle") for the alert role and for the next run that replaces it.
#pragma once

#include "core/next_alarm.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/time.h"
#include "platform/base/types.h"

// The local clock as an AlarmTime (the wrapped clock, so tests can set it).
AlarmTime LocalAlarmTimeNow();

// Computes the next alarm from the live settings and the local clock, stores the Quick values,
// sets or clears the notification and shows an error box when setting it failed (after giving
// back the schedule lock, if held). previous is the alarm that has just fired (the alert role
// only), or null. The recorded notification is always the one replaced, so that whatever roles
// ran before, one notification is pending afterwards. While the master switch is off there is no
// next alarm: the notification is cleared, so that no role (login, clock change) brings one back.
void ScheduleNextAlarm(const AlarmTime* previous);

// Replaces (or, with replace 0, adds) the notification that starts this executable at the local
// time; with time null clears replace and answers 0. Answers the pending handle, 0 on failure.
HANDLE SetAlarmNotification(HANDLE replace, const SYSTEMTIME* time);

// A value of the Quick key read as a little-endian 32-bit number when it exists with at most 4
// bytes (of any type); fallback otherwise.
DWORD ReadQuickValue(LPCWSTR name, DWORD fallback);
// Writes a REG_DWORD into the Quick key, creating the key as needed. Failures are silent.
void WriteQuickValue(LPCWSTR name, DWORD value);
