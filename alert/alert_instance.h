// The alert role: the occurrence the service names, its handling under the schedule lock, and
// the alert when it rings.
#pragma once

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
// False when the command line names no occurrence in that form.
bool ReadAnnouncedAlarm(const WCHAR* command_line, AnnouncedAlarm* alarm);

// The whole alert role after LoadSettings, under the schedule lock its caller took: clears
// AppState, handles the fired occurrence - the announced one, else the one the Quick values name -
// schedules the next alarm from it, gives the lock back and, if it rings, runs the alert. An
// occurrence more than kLateAlarmSeconds late (as the service measured it, else by the local
// clock) is handled but does not ring; one whose time has not come (or none at all) is not
// handled, and the pending alarm is set again. Comes back when the alert, if any, has ended.
void RunAlertInstance(HINSTANCE instance, const AnnouncedAlarm* announced);
