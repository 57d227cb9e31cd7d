// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/grid_edit.h"

#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/main/grid_names.h"
#include "ui/main/time_text.h"

namespace {

AlarmSlot& Slot(int column, int day) {
  return column == 0 ? Settings.Weekly[day] : Settings.ThisWeek[day];
}

int DayOfRow(int row) {
  return (row + App.FirstDayOfWeek) % 7;
}

HWND CheckBox(int column, int row) {
  return GetDlgItem(App.MainWindow, IDC_CHECK_FIRST + 7 * column + row);
}

HWND TimeCell(int column, int row) {
  return GetDlgItem(App.MainWindow, IDC_CELL_FIRST + 7 * column + row);
}

HWND Editor() {
  return GetDlgItem(App.MainWindow, IDC_TIME_EDITOR);
}

// The window's own reschedules are steps under the schedule lock too, so that a background role
// never reads the pending notification halfway through this one's rewrite.
void ScheduleUnderLock(bool save_first) {
  HANDLE lock = TakeScheduleLock();
  if (save_first) SaveWindowSettings();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
}

// The text the editor showed when it opened: an editor still holding it was only looked at.
WCHAR opened_text[TIME_TEXT_UNITS];
// The window lost the activation with a typed text in the editor: it waits, unstored, for the
// window to come back (or for the program's end).
bool held_for_return = false;
// The on-screen keyboard has been seen up since the editor opened: its going down is then the
// user's hide key, not the tail of an earlier field's.
bool panel_seen_up = false;

}  // namespace

void ToggleSlot(int column, int row, BOOL from_code) {
  const int day = DayOfRow(row);
  AlarmSlot& slot = Slot(column, day);
  slot.Active = slot.Active ? 0 : 1;
  if (from_code) {
    SendMessageW(CheckBox(column, row), BM_SETCHECK, slot.Active ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (slot.Active && !Settings.ThisWeek[day].Active && day == App.Today) {
    // A Weekly alarm of today switched on may lie later today: no occurrence is passed over.
    Settings.DoNot = AlarmTimeHalves{0, 0};
  }
  RedrawWindow(TimeCell(column, row), nullptr, nullptr, RDW_INVALIDATE);
  if (column == 0) {
    AlarmSlot& this_week = Settings.ThisWeek[day];
    if (slot.Active && !this_week.Active) {
      this_week.Minute = slot.Minute;
      ToggleSlot(1, row, TRUE);
    } else if (!slot.Active && this_week.Active && this_week.Minute == slot.Minute) {
      ToggleSlot(1, row, TRUE);
    }
  }
  if (!from_code) ScheduleUnderLock(true);
}

void SetSlotCheck(int column, int row, int value) {
  HWND box = CheckBox(column, row);
  const bool had_focus = GetFocus() == box;
  EnableWindow(box, FALSE);
  SendMessageW(box, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  EnableWindow(box, Settings.Active);
  if (had_focus) SetFocus(box);
  Slot(column, DayOfRow(row)).Active = static_cast<int8_t>(value);
}

void OpenTimeEditor(HWND cell, int column, int row) {
  // A cell clicked while the editor is open elsewhere has taken the focus, which closed it; one
  // pressed from code has not: the edit is committed as a change of focus would.
  if (App.EditButton && App.EditButton != cell) CloseTimeEditor(TRUE);
  App.EditButton = cell;
  App.EditColumn = column;
  App.EditRow = row;
  App.EditDay = DayOfRow(row);
  ShowWindow(cell, SW_HIDE);
  HWND editor = Editor();
  RECT editor_rect{};
  GetWindowRect(editor, &editor_rect);
  RECT cell_rect{};
  GetWindowRect(cell, &cell_rect);
  MapWindowPoints(HWND_DESKTOP, App.MainWindow, reinterpret_cast<POINT*>(&cell_rect), 2);
  WCHAR text[TIME_TEXT_UNITS];
  FormatSlotTime(column, App.EditDay, text);
  SetWindowTextW(editor, text);
  for (int i = 0; i < TIME_TEXT_UNITS; ++i) opened_text[i] = text[i];
  held_for_return = false;
  panel_seen_up = false;
  SetWindowPos(editor, cell, cell_rect.left, cell_rect.top, cell_rect.right - cell_rect.left,
               editor_rect.bottom - editor_rect.top, SWP_SHOWWINDOW);
  NameTimeEditor(column, row);
  SetFocus(editor);
  SendMessageW(editor, CB_SHOWDROPDOWN, TRUE, 0);
}

void CloseTimeEditor(BOOL commit) {
  if (!App.EditButton) return;
  // Taken first: closing the list and moving the focus below notify again, and that notice must
  // find the editor closed.
  HWND cell = App.EditButton;
  App.EditButton = nullptr;
  held_for_return = false;
  if (commit) {
    const int day = App.EditDay;
    const bool follows =
        App.EditColumn == 0 && (!Settings.ThisWeek[day].Active ||
                                Settings.ThisWeek[day].Minute == Settings.Weekly[day].Minute);
    if (StoreEditedTime(Editor(), App.EditColumn, day)) {
      SetSlotCheck(App.EditColumn, App.EditRow, 1);
      if (follows) {
        SetSlotCheck(1, App.EditRow, 1);
        Settings.ThisWeek[day].Minute = Settings.Weekly[day].Minute;
        RedrawWindow(TimeCell(1, App.EditRow), nullptr, nullptr, RDW_INVALIDATE);
      }
    }
    if (day == App.Today) Settings.DoNot = AlarmTimeHalves{0, 0};
    ScheduleUnderLock(false);
  }
  // A keyboard user goes on from the cell the editor covered, not from wherever the hidden editor
  // would have sent the focus; so does one who clicked where nothing takes the focus (the editor
  // gave it to the dialog).
  const HWND focus = GetFocus();
  const bool had_focus = focus == Editor() || focus == App.MainWindow;
  ShowWindow(cell, SW_SHOW);
  if (had_focus) SetFocus(cell);
  ShowWindow(Editor(), SW_HIDE);
}

bool TimeEditorChanged() {
  if (!App.EditButton) return false;
  WCHAR text[TIME_TEXT_UNITS];
  const int length = GetWindowTextW(Editor(), text, TIME_TEXT_UNITS);
  for (int i = 0; i <= length; ++i) {
    if (text[i] != opened_text[i]) return true;
  }
  return false;
}

void LeaveTimeEditorForOtherWindow() {
  if (!App.EditButton) return;
  if (TimeEditorChanged()) {
    held_for_return = true;
  } else {
    CloseTimeEditor(FALSE);
  }
}

void FollowPanelUnderEditor(bool up) {
  if (!App.EditButton) return;
  if (up) {
    panel_seen_up = true;
  } else if (panel_seen_up && !TimeEditorChanged()) {
    CloseTimeEditor(FALSE);
  }
}

void ResumeTimeEditor() {
  if (App.EditButton && held_for_return) CloseTimeEditor(TRUE);
}

int StoreEditedTime(HWND editor, int column, int day) {
  WCHAR text[TIME_TEXT_UNITS];
  if (GetWindowTextW(editor, text, TIME_TEXT_UNITS) == 0) return 0;
  LONG minute = 0;
  if (!ParseTimeText(text, &minute)) return 0;
  Slot(column, day).Minute = minute;
  return 1;
}

namespace {

// A save of the window did not land and the user has not been told since the last that did.
bool unsaved_to_tell = false;
bool unsaved_told = false;

}  // namespace

bool SaveWindowSettings() {
  const bool window = App.MainWindow && IsWindow(App.MainWindow);
  if (TakeOthersStoredChanges() && window) RefreshChecks(TRUE);
  if (SaveSettings()) {
    unsaved_told = false;
    return true;
  }
  // Told once for a spell of failing saves, not for each click; the box waits until the step that
  // saved (under the schedule lock, or answering another process) is over.
  if (!unsaved_told) {
    unsaved_told = true;
    unsaved_to_tell = true;
    if (window) PostMessageW(App.MainWindow, MSG_TELL_UNSAVED, 0, 0);
  }
  return false;
}

void TellUnsavedSettings() {
  if (!unsaved_to_tell) return;
  unsaved_to_tell = false;
  HWND owner = App.MainWindow && IsWindow(App.MainWindow) ? App.MainWindow : nullptr;
  WCHAR text[RESOURCE_TEXT_UNITS];
  MessageBoxW(owner, LoadResourceText(IDS_SAVE_FAILED, text, RESOURCE_TEXT_UNITS), u"VUQ:: Alvora",
              MB_OK | MB_ICONERROR);
}

void RefreshChecks(BOOL repaint) {
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 7; ++row) {
      const AlarmSlot& slot = Slot(column, DayOfRow(row));
      HWND box = CheckBox(column, row);
      EnableWindow(box, Settings.Active);
      SendMessageW(box, BM_SETCHECK, (slot.Active & Settings.Active) ? BST_CHECKED : BST_UNCHECKED,
                   0);
      HWND cell = TimeCell(column, row);
      EnableWindow(cell, Settings.Active);
      if (repaint) InvalidateRect(cell, nullptr, FALSE);
    }
  }
}

void RefreshTimeCells() {
  CloseTimeEditor(FALSE);
  FillTimeList(App.MainWindow, IDC_TIME_EDITOR);
  for (int id = IDC_CELL_FIRST; id <= IDC_CELL_LAST; ++id) {
    RedrawWindow(GetDlgItem(App.MainWindow, id), nullptr, nullptr, RDW_INVALIDATE);
  }
}
