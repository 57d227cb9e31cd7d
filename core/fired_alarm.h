// The alert role after the settings are loaded: which alarm fired, whether it rings, the day's
// roll-over, the following alarm, and the alert itself.
#pragma once

#include "core/settings.h"
#include "platform/base/types.h"

// Decides and rolls the fired day over (RollOverFiredDay), saves the settings and tells a running
// main window to reload them. Answers 1 when the occurrence rings.
int HandleFiredAlarm(AlarmTime fired);

// The whole alert role after LoadSettings: clears AppState, reads the fired time back from the
// Quick values, handles it, schedules the next alarm from it and, if it rings, runs the alert.
// Comes back when the alert, if any, has ended.
void RunAlertInstance(HINSTANCE instance);
