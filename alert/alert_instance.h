// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role: the occurrence the service names, its handling under the schedule lock, and
// the alert when it rings.
#pragma once

#include "alert/alert_bookkeeping.h"
#include "core/fired_alarm.h"
#include "core/settings.h"
#include "platform/base/types.h"

// The occurrence the service names on the alert role's command line, right after
// "AppRunToHandleNotification": its local time "YYYY-MM-DDTHH:MM:SS", then optionally "+S", the
// real seconds between its due instant and the start of this run.
struct AnnouncedAlarm {
  AlarmTime Fired;
  LONG LateSeconds;  // -1 when the service did not say
};
enum AnnouncedForm {
  ANNOUNCED_NOTHING,     // no word after the keyword: the Quick values name the occurrence
  ANNOUNCED_OCCURRENCE,  // the service's form, read into the alarm
  ANNOUNCED_SNOOZE_END,  // the service's form followed by SNOOZE_END_WORD: a snooze's end
  ANNOUNCED_MALFORMED,   // words that are not the service's form (a time no calendar shows, a
                         // lateness that is not a count, another word after it)
};
AnnouncedForm ReadAnnouncedAlarm(const WCHAR* command_line, AnnouncedAlarm* alarm);

// True when fired is an occurrence of the schedule: the alarm the Quick values record, or within
// the minute of an active slot of its day. Anything else (another program's notification for this
// executable, a start by hand) is no alarm of ours.
bool IsScheduledOccurrence(AlarmTime fired);

// The whole alert role after LoadSettings, under the schedule lock its caller took if it could
// (BeginAlertBookkeeping, whose findings begun carries; as constructed, a start that had the lock
// and the window's save): clears AppState and AlertState, handles the fired occurrence - the
// announced one, else the one the Quick values name - schedules the next alarm from it, gives the
// lock back and, if it rings, runs the alert (with begun.SoundFirst the ring's roll-over is
// committed once its sound has begun); what another process held up is finished before it comes
// back. An occurrence more than kLateAlarmSeconds late (as the service
// measured it, and never less than its reading lies before now in real time) is handled but does
// not ring, and so is every occurrence the chain passed over after it up to now
// (RollOverPassedOccurrences); the user is told of them in one notice. One older than this week's
// (before the last handled occurrence, or more than a week old and not the recorded pending alarm)
// is told when missed, and rolls nothing over. One whose time has not come, one that is not the
// schedule's (IsScheduledOccurrence), or none at all (Fired 0) is not handled: nothing rings or
// rolls over, and the pending alarm is set again. Comes back when the alert, if any, has ended.
void RunAlertInstance(HINSTANCE instance, const AnnouncedAlarm* announced,
                      const AlertBookkeeping& begun = {});
// The end of a snooze whose alert is gone: rings the alert again (a new series), unless it is more
// than kLateAlarmSeconds late (counted as for an occurrence) or the master switch is off. Rolls
// nothing over, sets nothing.
void RunSnoozeEnd(HINSTANCE instance, const AnnouncedAlarm& announced);
