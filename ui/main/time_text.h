// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm times as the user sees and types them: a minute of day (hours * 60 + minutes, 0 to 1439)
// to and from text in the user locale's time format. Texts live in buffers of TIME_TEXT_UNITS.
#pragma once

#include "core/settings.h"
#include "platform/base/types.h"

#define TIME_TEXT_UNITS 64

// The locale's time without seconds ("7:30 AM", "07:30"). A minute outside the day gives "".
void FormatMinuteOfDay(LONG minute, WCHAR* text);
// The Minute of a slot of the live settings (column 0 Weekly, 1 ThisWeek), active or not.
void FormatSlotTime(int column, DayIndex day, WCHAR* text);
// Fills the dialog's combo box with the 48 half hours of the day, 0:00 first, 23:30 last. Its
// stepping keys and the wheel then step from the time in the field (TimeListProc).
void FillTimeList(HWND dialog, int combo_id);
// The entry of the 48 that a step of `steps` entries (negative: earlier) lands on from a minute of
// day: from a half hour, that many entries on; from another time, the next half hour in that
// direction counts as the first step. -1 when there is none in that direction.
int StepTimeEntry(LONG minute, int steps);
// The window procedure of a time list: Up, Down, Page Up, Page Down and the wheel step from the
// time the field holds, typed or chosen, whatever entry was chosen before; a field that holds no
// time steps as any combo box does.
LRESULT CALLBACK TimeListProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam);

// Reads a typed time: "7", "730", "0730", "7:30", "7.30", "7:30 PM" (12-hour locales). On
// success writes the minute of day and answers 1; otherwise answers 0 and leaves it alone.
// Writes terminators into text, so pass a copy.
BOOL ParseTimeText(WCHAR* text, LONG* minute);

// Where the designator starts when it ends the text exactly, compared under the user locale with
// the flags (NORM_IGNORECASE); null when it does not.
WCHAR* FindDesignatorAtEnd(WCHAR* text, const WCHAR* designator, DWORD flags);
// Where the rest of the text starts when the designator begins it, compared the same way; null
// when it does not. Read only when no designator ends the text.
WCHAR* FindDesignatorAtStart(WCHAR* text, const WCHAR* designator, DWORD flags);
// Skips characters that are not letters or digits at the front and cuts them off at the end.
void TrimToAlphanumeric(WCHAR** text);
// True when every character is a decimal digit; true for "".
BOOL IsAllDigits(const WCHAR* text);
