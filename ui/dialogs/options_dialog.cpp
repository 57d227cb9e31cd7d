// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/options_dialog.h"

#include "alert/alert_state.h"
#include "alert/vibration.h"
#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/settings.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/dialog_frame.h"

namespace {

// Fills the Options controls from the live settings and, on OK, reads them back. Two tables pair
// each control with the settings member it edits, so loading and storing walk the same rows. OK
// goes through SaveOptions, which checks the three numbers before it stores the first of them, and
// the dialog ends only when that succeeds. Cancel ends it with the settings untouched.
constexpr WCHAR kCaption[] = u"VUQ:: Alvora";
// The edits accept at most three typed digits, which keeps typed input at 999 or below;
// SaveOptions therefore tests only for zero and for text that is no number.
constexpr WPARAM kDigits = 3;

// The numbers in the order they are checked, with the field each is stored in.
struct NumberField {
  int Control;
  int16_t AlarmSettings::*Field;
};
// The row order decides which field gets the focus when several are bad. SaveOptions sizes its
// array and its loops for three rows, so a new row has to be counted there too.
constexpr NumberField kNumbers[] = {
    {IDC_OPTIONS_TIMES, &AlarmSettings::Times},
    {IDC_OPTIONS_EVERY, &AlarmSettings::Every},
    {IDC_OPTIONS_SNOOZE, &AlarmSettings::Snooze},
};

struct SwitchField {
  int Control;
  int8_t AlarmSettings::*Field;
};
constexpr SwitchField kSwitches[] = {
    {IDC_OPTIONS_SNOOZE_ADJ, &AlarmSettings::AllowSnoozeAdj},
    {IDC_OPTIONS_VIBRA, &AlarmSettings::Vibra},
    {IDC_OPTIONS_FLIGHT, &AlarmSettings::Flight},
};

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      if (SaveOptions(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_OPTIONS_VIBRA:
      DemonstrateVibration(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  const DialogFrame& frame = *DialogFrameOf(IDD_OPTIONS);
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitOptionsDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      return HandleDialogFrameMessage(dialog, frame, message, &answer) ? answer : FALSE;
  }
}

void InitOptionsDialog(HWND dialog) {
  InitDialogFrame(dialog, *DialogFrameOf(IDD_OPTIONS));
  for (const NumberField& number : kNumbers) {
    SendDlgItemMessageW(dialog, number.Control, EM_LIMITTEXT, kDigits, 0);
    // A value above 999 (only the registry can hold one) is shown in full, so an OK that does
    // not touch the field keeps it.
    SetDlgItemInt(dialog, number.Control,
                  static_cast<UINT>(static_cast<int>(Settings.*number.Field)), FALSE);
  }
  // A stored value other than 0 shows as ticked and is written back as 1.
  for (const SwitchField& option : kSwitches) {
    SendDlgItemMessageW(dialog, option.Control, BM_SETCHECK,
                        Settings.*option.Field ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

BOOL SaveOptions(HWND dialog) {
  UINT values[3] = {};
  for (size_t k = 0; k < 3; ++k) {
    BOOL translated = FALSE;
    // An empty field leaves translated FALSE, while a typed 0 translates and is caught by the
    // second test.
    values[k] = GetDlgItemInt(dialog, kNumbers[k].Control, &translated, FALSE);
    if (!translated || values[k] == 0) {
      // The focus first: the user closes the warning and types at once.
      SetFocus(GetDlgItem(dialog, kNumbers[k].Control));
      WCHAR text[RESOURCE_TEXT_UNITS];
      MessageBoxW(dialog, LoadResourceText(IDS_NUMBER_RANGE, text, RESOURCE_TEXT_UNITS), kCaption,
                  MB_ICONWARNING);
      return FALSE;
    }
  }
  // Nothing is stored before this point, so a bad third number cannot leave the first two changed.
  for (size_t k = 0; k < 3; ++k) Settings.*kNumbers[k].Field = static_cast<int16_t>(values[k]);
  for (const SwitchField& option : kSwitches) {
    Settings.*option.Field =
        SendDlgItemMessageW(dialog, option.Control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
  }
  return TRUE;
}

void DemonstrateVibration(HWND dialog) {
  // Clearing the box leaves a running pattern to its end.
  if (!SendDlgItemMessageW(dialog, IDC_OPTIONS_VIBRA, BM_GETCHECK, 0, 0)) return;
  Alert.Worker.RequestStop();
  Alert.Worker.Start(VibrationPattern, 0);
}
