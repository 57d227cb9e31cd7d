// SPDX-License-Identifier: GPL-3.0-or-later
// The alert: the life of the process that rings, driven by the messages of one hidden window (the
// bubble's notices and soft-key commands, two timers, the player's completions and the take-over
// request of a newer alert). Its state is the alert block of AppState; it reads Settings and
// never writes them.
#pragma once

#include "platform/base/types.h"
#include "platform/shell/notification.h"

// The range of Times, Every and Snooze that the alert rings with, the one the Options dialog
// accepts; a stored value outside it is brought to the nearer end.
#define OPTION_NUMBER_MIN 1
#define OPTION_NUMBER_MAX 999

// Timers of the alert window.
#define TIMER_REPEAT 2  // the next ring of the current series, every Every seconds
#define TIMER_SNOOZE 3  // the end of a snooze; killed at its first tick

// The flags of the first bubble: it pops up, wakes the display, stays silent, has the soft keys
// and shows the time. A re-show adds SHNF_SILENT | SHNF_HASMENU | SHNF_TITLETIME to its own.
#define ALERT_BUBBLE_FLAGS 0xF8u
#define ALERT_RESHOW_FLAGS 0xE0u
#define ALERT_BUBBLE_BYTES 88
#define ALERT_HTML_UNITS 256

// {FA049C80-5837-4758-85FF-B893D24917FE}: the class of every notification of the alert.
extern const CLSID AlertNotificationClass;

// One duration of the snooze menu (menu 141), indexed by command - CMD_SNOOZE_FIRST.
struct SnoozeChoice {
  const WCHAR* Text;  // as the menu shows it
  DWORD Seconds;
};
#define SNOOZE_CHOICE_COUNT 14
extern const SnoozeChoice SnoozeChoices[SNOOZE_CHOICE_COUNT];

// The whole alert, called by RunAlertInstance once the fired occurrence rings (AppState cleared,
// Instance set). Ends an older alert and takes its notification id + 1, shows the bubble, rings,
// snoozes, and comes back once it is dismissed or a newer alert takes over. Without its window
// nothing could ever end it, so it then ends at once.
void RunAlert();

LRESULT CALLBACK AlertWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One ring: the vibration pattern (with Vibra), the current alarm sound at CurrentVolume, the
// rise of the volume under Ascending, and one ring fewer left.
void RingOnce(HWND owner);

// Writes BubbleHtml: the date large and bold, with the weekday on a line of its own when the
// locale's long date picture does not carry it inside.
void BuildBubbleHtml();

// Removes the notification and adds it again under the next id with flags | ALERT_RESHOW_FLAGS.
void ReshowBubble(DWORD flags);
