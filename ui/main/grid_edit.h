// SPDX-License-Identifier: GPL-3.0-or-later
// What a click in the weekly grid does to the settings: ticking a box, editing a cell's time in
// the combo box laid over it, and keeping the boxes in line with the settings. A ThisWeek slot
// that is off, or holds its Weekly slot's time, follows its Weekly slot; one with a time of its
// own is left alone. Rows are display rows (0 shows DayIndex App.FirstDayOfWeek); column 0 is
// Weekly, 1 ThisWeek. User-interface thread only.
#pragma once

#include "platform/base/types.h"

// Flips the slot of the box at column and row. From a click (the box has flipped its own mark)
// the settings are saved and the alarm rescheduled; from code the box is set and the caller does
// the rest.
void ToggleSlot(int column, int row, BOOL from_code);
// Sets the slot's Active and its box (enabled only while the master switch is on), keeping the
// keyboard focus where it was.
void SetSlotCheck(int column, int row, int value);
// Lays the time editor (combo box 1033) over the cell, with the slot's time and its list open.
void OpenTimeEditor(HWND cell, int column, int row);
// Closes an open editor; with commit, a parsable time becomes the slot's (switching it on) and the
// alarm is rescheduled. The settings are not saved here.
void CloseTimeEditor(BOOL commit);
// The editor's text differs from what it showed when it opened (typed, or another entry chosen).
bool TimeEditorChanged();
// The window lost the activation to another window or the shell, not to the user's choice in it:
// an editor the user did not change closes storing nothing and switching nothing on; a changed
// one stays open with its text as typed, unstored, until ResumeTimeEditor or the program's end.
void LeaveTimeEditorForOtherWindow();
// The on-screen keyboard went up or down while the editor is open: its hide key leaves an editor
// the user did not change without storing, as Escape does.
void FollowPanelUnderEditor(bool up);
// The window is active again: a text held by LeaveTimeEditorForOtherWindow is committed.
void ResumeTimeEditor();
// The editor's text parsed into the slot's Minute: 1, or 0 when it is empty or not a time.
int StoreEditedTime(HWND editor, int column, int day);
// Enables and sets every box and cell from the settings (all off and disabled while the master
// switch is off); with repaint, the cells are drawn again.
void RefreshChecks(BOOL repaint);
// The window's save. What another process has stored since the window last loaded or saved is
// taken first, its value winning where both changed (an alarm's roll-over the window was not told
// of while it was stopped or frozen), so that the window never writes its older settings over it;
// the boxes and cells then show what was taken. True when the save landed.
bool SaveWindowSettings();
// The box that says a save of the window did not land (once for a spell of failing saves, shown
// after the step that saved: the window posts MSG_TELL_UNSAVED to itself). Nothing when told.
void TellUnsavedSettings();
// After a change of the regional settings: an open editor is dropped, and the list and the cells
// show the times in the new format.
void RefreshTimeCells();
