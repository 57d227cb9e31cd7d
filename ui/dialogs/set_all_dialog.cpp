// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/set_all_dialog.h"

#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/main/time_text.h"

namespace {

// Writes one typed time into both week columns and then brings the schedule and the main window's
// boxes into line. RunSetAll waits in the modal dialog, where ApplySetAllTime either fills the
// slots or warns and leaves the dialog open. The result IDOK is the sign that the slots were
// written; with another result RunSetAll returns at once.
constexpr WCHAR kCaption[] = u"VUQ:: Alvora";

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_SET_ALL_OK:
      if (ApplySetAllTime(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDC_SET_ALL_CANCEL:
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDOK:
      // Nothing of the dialog sends it (the caption's OK is hidden), but Enter in the combo
      // box's field does on a desktop: it means the OK button, so the typed time is applied
      // first, rather than ending as applied with no time written.
      if (ApplySetAllTime(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunSetAll() {
  if (RunSecondaryDialog(IDD_SET_ALL, SetAllDialogProc) != IDOK) return;
  Settings.DoNot = AlarmTimeHalves{};
  // The lock is held for the scheduling call and released before the boxes are ticked, so those
  // messages are sent without it.
  HANDLE lock = TakeScheduleLock();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
  // The slots are active whatever this setting holds; only the ticking of the boxes depends on it.
  // The loop needs the box ids to be consecutive.
  if (Settings.Active == 1) {
    for (int id = IDC_CHECK_FIRST; id <= IDC_CHECK_LAST; ++id)
      SendDlgItemMessageW(App.MainWindow, id, BM_SETCHECK, BST_CHECKED, 0);
  }
}

INT_PTR CALLBACK SetAllDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  const DialogFrame& frame = *DialogFrameOf(IDD_SET_ALL);
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitSetAllDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      return HandleDialogFrameMessage(dialog, frame, message, &answer) ? answer : FALSE;
  }
}

void InitSetAllDialog(HWND dialog) {
  InitDialogFrame(dialog, *DialogFrameOf(IDD_SET_ALL));
  FillTimeList(dialog, IDC_SET_ALL_TIME);
  WCHAR text[TIME_TEXT_UNITS];
  FormatSlotTime(0, static_cast<DayIndex>(App.FirstDayOfWeek), text);
  // The text goes into the combo box's field instead of selecting a list entry, so a time between
  // two half hours, such as 7:15, can be shown too.
  SetWindowTextW(GetDlgItem(dialog, IDC_SET_ALL_TIME), text);
}

BOOL ApplySetAllTime(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_SET_ALL_TIME);
  WCHAR text[TIME_TEXT_UNITS];
  GetWindowTextW(combo, text, TIME_TEXT_UNITS);
  LONG minute = 0;
  // An empty field is refused before the parser sees it, and minute is used only after a
  // successful parse.
  if (!text[0] || !ParseTimeText(text, &minute)) {
    SetFocus(combo);
    WCHAR message[RESOURCE_TEXT_UNITS];
    MessageBoxW(dialog, LoadResourceText(IDS_INVALID_TIME, message, RESOURCE_TEXT_UNITS), kCaption,
                MB_ICONWARNING);
    return FALSE;
  }
  // Two columns of seven days make the 14 slots.
  for (AlarmSlot* column : {Settings.Weekly, Settings.ThisWeek}) {
    for (int day = 0; day < 7; ++day) {
      column[day].Active = 1;
      column[day].Minute = static_cast<decltype(column[day].Minute)>(minute);
    }
  }
  return TRUE;
}
