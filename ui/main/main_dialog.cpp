// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/main_dialog.h"

#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/audio/play_sound.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/phone_screen.h"
#include "platform/shell/screen.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/paint.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/help.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/dialogs/set_all_dialog.h"
#include "ui/dialogs/sound_dialog.h"
#include "ui/main/grid_edit.h"
#include "ui/main/grid_layout.h"
#include "ui/main/grid_names.h"
#include "ui/main/grid_paint.h"
#include "ui/main/time_text.h"

namespace {

// Runs the main window from message to effect: the dialog procedure passes commands to OnCommand
// and the remaining messages to small handlers. They work on the shared Settings and App state and
// have the grid functions bring the controls back in line with it. App.MainWindow must be set
// before any of the set-up, because the helpers take the window from there. The welcome hint hops
// threads: a posted message starts a worker, which posts back so that the box and animation run on
// the dialog's thread.
constexpr DWORD kWelcomeDelayMs = 125;
constexpr DWORD kAnimationStepMs = 125;
constexpr WCHAR kCaption[] = u"VUQ:: Alvora";

// The window has the activation (the last WM_ACTIVATE said so): a focus leaving the editor while
// it has not went to another window or the shell, not to the user's choice in this one.
bool window_active = true;

// One second after the coming local midnight.
void ArmMidnightTimer() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Counted from the seconds already gone today: at 23:59:30 that is 86401 - 86370 = 31 seconds,
  // and at midnight exactly it is a full day and one second.
  const UINT seconds = 86401u - (now.wHour * 3600u + now.wMinute * 60u + now.wSecond);
  SetTimer(App.MainWindow, TIMER_MIDNIGHT, seconds * 1000u, nullptr);
}

// The master switch, and everything that has to follow it: the soft key offering the opposite,
// the boxes (unticked and disabled while off; the slots keep their values), and the pending
// notification, which ScheduleNextAlarm withdraws while the switch is off. An open time editor
// is committed first, as leaving it any other way would.
void SetMasterSwitch(int8_t active) {
  CloseTimeEditor(TRUE);
  Settings.Active = active;
  // Must come after the assignment above, since CreateMainMenuBar picks its resource by
  // Settings.Active.
  CreateMainMenuBar();
  LayoutGrid(FALSE);
  RefreshChecks(TRUE);
  // One hold of the lock covers both the save and the rescheduling, so others who take it do not
  // come in between the two.
  HANDLE lock = TakeScheduleLock();
  SaveWindowSettings();
  ScheduleNextAlarm(nullptr);
  ReleaseScheduleLock(lock);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == IDC_TIME_EDITOR && code == CBN_KILLFOCUS) {
    if (!window_active) {
      LeaveTimeEditorForOtherWindow();
    } else {
      // A tap elsewhere on a phone, with nothing typed, is the touch user's way out (Escape):
      // an unchanged commit would switch an off slot on.
      CloseTimeEditor(alvora::PhoneSizedScreen() && !TimeEditorChanged() ? FALSE : TRUE);
    }
    return FALSE;
  }
  if (id >= IDC_CHECK_FIRST && id <= IDC_CHECK_LAST) {
    const int k = id - IDC_CHECK_FIRST;
    ToggleSlot(k / 7, k % 7, FALSE);
    return TRUE;
  }
  if (id >= IDC_CELL_FIRST && id <= IDC_CELL_LAST) {
    const int k = id - IDC_CELL_FIRST;
    OpenTimeEditor(reinterpret_cast<HWND>(lParam), k / 7, k % 7);
    return TRUE;
  }
  switch (id) {
    case IDOK:
      // Enter in the time editor reaches the dialog as its default command: on a desktop it
      // confirms the typed time, it does not close the window under the user's hands. (A click on
      // Done has taken the focus from the editor, which stored the time: that ends at once.)
      if (App.EditButton && GetFocus() == GetDlgItem(dialog, IDC_TIME_EDITOR)) {
        CloseTimeEditor(TRUE);
        return TRUE;
      }
      EndDialog(dialog, 0);
      return TRUE;
    case IDCANCEL:
      // Escape backs out of an edit: the editor closes and the slot keeps its time and state.
      if (App.EditButton) {
        CloseTimeEditor(FALSE);
        return TRUE;
      }
      return FALSE;
    case CMD_ABOUT:
      RunSecondaryDialog(IDD_ABOUT, AboutDialogProc);
      return TRUE;
    case CMD_OPTIONS:
      RunSecondaryDialog(IDD_OPTIONS, OptionsDialogProc);
      return TRUE;
    case CMD_SET_ALL:
      RunSetAll();
      return TRUE;
    case CMD_SOUND:
      RunSecondaryDialog(IDD_SOUND, SoundDialogProc);
      return TRUE;
    case CMD_HELP:
      ShowHelpTopic(u"dialog_main");
      return TRUE;
    case CMD_ACTIVATE:
      SetMasterSwitch(1);
      return TRUE;
    case CMD_DEACTIVATE:
      SetMasterSwitch(0);
      return TRUE;
    default:
      return FALSE;
  }
}

// The brush of the control's row when its number, less the first of its kind, is 0 to 13.
INT_PTR RowBrushOf(LPARAM control, int first) {
  // The unsigned cast lets one comparison reject both sides: an id below first wraps to a huge
  // number and fails k <= 13 too. Offsets 2 and 9 are the same row in the two columns and share
  // brush 2. The 0 for other controls leaves them their default colours.
  const auto k = static_cast<unsigned>(GetDlgCtrlID(reinterpret_cast<HWND>(control)) - first);
  return k <= 13 ? reinterpret_cast<INT_PTR>(App.RowBrushes[k % 7]) : 0;
}

void OnWelcome(HWND dialog) {
  if (!Settings.AlreadyWelcome) {
    WCHAR text[RESOURCE_TEXT_UNITS];
    MessageBoxW(dialog, LoadResourceText(IDS_WELCOME, text, RESOURCE_TEXT_UNITS), kCaption,
                MB_ICONINFORMATION);
    // Repaints what the message box covered before the animation starts, because its sleeps keep
    // this thread from handling paint messages.
    UpdateWindow(dialog);
    Settings.AlreadyWelcome = 1;  // stored with the next save
  }
  AnimateWeeklyChecks();
}

void OnDestroy() {
  for (HBRUSH& brush : App.RowBrushes) {
    if (brush) DeleteObject(brush);
    // Cleared so that no deleted handle stays behind in App.
    brush = nullptr;
  }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      App.MainWindow = dialog;
      if (!InitMainDialog()) EndDialog(dialog, -1);
      return TRUE;
    case WM_ACTIVATE:
      // An interruption (an alarm's window, the shell's panel) stores nothing the user did not
      // type; what was typed waits for the window's return.
      window_active = LOWORD(wParam) != WA_INACTIVE;
      if (window_active) {
        ResumeTimeEditor();
      } else {
        LeaveTimeEditorForOtherWindow();
      }
      LayoutGrid(FALSE);
      return FALSE;
    case WM_PAINT:
      PaintGrid();
      return FALSE;
    case WM_CLOSE:
      // The frame's close button, and a logout's SIGTERM: a typed time is kept, as on any other
      // way out of the editor; the save and the schedule follow when the dialog has ended.
      CloseTimeEditor(TRUE);
      EndDialog(dialog, 16);
      return TRUE;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETSIPINFO && alvora::PhoneSizedScreen()) {
        SIPINFO info{};
        info.cbSize = 48;
        if (SHSipInfo(SPI_GETSIPINFO, 0, &info, 0)) FollowPanelUnderEditor(info.fdwFlags & SIPF_ON);
      }
      if (wParam == SETTINGCHANGE_RESET || wParam == SPI_SETSIPINFO) {
        if (LayoutGrid(FALSE) && wParam == SPI_SETSIPINFO) InvalidateRect(dialog, nullptr, FALSE);
      } else {
        RefreshTimeCells();
      }
      return FALSE;
    case WM_DRAWITEM:
      if (wParam >= IDC_CELL_FIRST && wParam <= IDC_CELL_LAST) {
        const int k = static_cast<int>(wParam) - IDC_CELL_FIRST;
        DrawTimeCell(k / 7, k % 7, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
      ShowHelpTopic(u"dialog_main");
      return TRUE;
    case WM_COMMAND:
      return OnCommand(dialog, wParam, lParam);
    case WM_TIMER:
      if (wParam == TIMER_MIDNIGHT) RefreshToday();
      return FALSE;
    case WM_CTLCOLORBTN:
      return RowBrushOf(lParam, IDC_CELL_FIRST);
    case WM_CTLCOLORSTATIC:
      return RowBrushOf(lParam, IDC_CHECK_FIRST);
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    case MSG_START_HINT:
      StartWelcomeHint();
      return TRUE;
    case MSG_WELCOME:
      OnWelcome(dialog);
      return TRUE;
    case MSG_DAY_CHANGED:
      RefreshToday();
      return TRUE;
    case MSG_SAVE_SETTINGS:
      SaveWindowSettings();
      return TRUE;
    case MSG_TELL_UNSAVED:
      TellUnsavedSettings();
      return TRUE;
    case MSG_RELOAD_SETTINGS:
      LoadSettings();
      RefreshChecks(TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

// Either early return makes the caller end the dialog with -1; the row brushes made by then are
// released in OnDestroy.
int InitMainDialog() {
  HWND dialog = App.MainWindow;
  CreateRowBrushes();
  SHINITDLGINFO screen{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN};
  if (!SHInitDialog(&screen)) return 0;
  if (!CreateMainMenuBar()) return 0;
  HDC dc = GetDC(dialog);
  App.Dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(dialog, dc);
  LOGFONTW heading{};
  // Nine points at 72 to the inch: 96 dpi gives -12, 192 dpi gives -24. The minus sign asks for
  // character height rather than cell height. App.Dpi must already be read.
  heading.lfHeight = -(9 * App.Dpi / 72);
  heading.lfWeight = FW_BOLD;
  App.HeadingFont = CreateFontIndirectW(&heading);
  SendDlgItemMessageW(dialog, IDC_HEADING_WEEKLY, WM_SETFONT,
                      reinterpret_cast<WPARAM>(App.HeadingFont), 0);
  SendDlgItemMessageW(dialog, IDC_HEADING_THIS_WEEK, WM_SETFONT,
                      reinterpret_cast<WPARAM>(App.HeadingFont), 0);
  CloseTimeEditor(FALSE);
  FillTimeList(dialog, IDC_TIME_EDITOR);
  RefreshChecks(FALSE);
  LayoutGrid(TRUE);
  NameGridControls();
  // Posted, not called, so the hint starts only after initialisation has returned to the message
  // loop.
  PostMessageW(dialog, MSG_START_HINT, 0, 0);
  ArmMidnightTimer();
  return 1;
}

BOOL CreateMainMenuBar() {
  SHMENUBARINFO bar{};
  bar.cbSize = 36;
  bar.hwndParent = App.MainWindow;
  bar.nToolBarId = Settings.Active ? IDR_MENUBAR_ACTIVE : IDR_MENUBAR_INACTIVE;
  bar.hInstRes = App.Instance;
  const BOOL made = SHCreateMenuBar(&bar);
  // On failure App.MenuBarHeight keeps its previous value.
  if (made) {
    RECT client{};
    GetClientRect(bar.hwndMB, &client);
    App.MenuBarHeight = client.bottom - client.top;
  }
  return made;
}

void StartWelcomeHint() {
  if (!Settings.Active) return;
  // Only the Weekly slots count; one set for this week alone does not hold the hint back.
  for (const AlarmSlot& slot : Settings.Weekly) {
    if (slot.Active) return;
  }
  Alert.Worker.Start(WelcomeHintProc, kWelcomeDelayMs);
}

DWORD WINAPI WelcomeHintProc(LPVOID delay) {
  // The pointer argument carries the number of milliseconds itself, not an address, so there is
  // nothing to dereference or free.
  Sleep(static_cast<DWORD>(reinterpret_cast<uintptr_t>(delay)));
  // Looked at only after the sleep, so a stop request can wait for the whole delay before the
  // thread ends.
  if (Alert.Worker.IsStopRequested()) return 2;
  PostMessageW(App.MainWindow, MSG_WELCOME, 0, 0);
  return 1;
}

// Changes only what the boxes show, never Settings. It blocks the calling thread for its three
// sleeps.
void AnimateWeeklyChecks() {
  for (int step = 0; step < 4; ++step) {
    if (step > 0) Sleep(kAnimationStepMs);
    for (int row = 0; row < 7; ++row) {
      UINT check = (step % 2 == 0) ? BST_CHECKED : BST_UNCHECKED;
      // The last step restores the real state. Rows start at the user's first day of the week
      // while slots are indexed by day: with FirstDayOfWeek 6, row 0 shows day 6 and row 1 shows
      // day (1 + 6) % 7 = 0.
      if (step == 3)
        check =
            Settings.Weekly[(row + App.FirstDayOfWeek) % 7].Active ? BST_CHECKED : BST_UNCHECKED;
      SendDlgItemMessageW(App.MainWindow, IDC_CHECK_FIRST + row, BM_SETCHECK, check, 0);
    }
    if (step == 0 || step == 2) PlaySoundW(u"MenuCommand", nullptr, SND_ALIAS | SND_ASYNC);
  }
}

void RefreshToday() {
  // A window timer repeats at its old interval, so it is stopped here and a fresh one is set at
  // the end.
  KillTimer(App.MainWindow, TIMER_MIDNIGHT);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // SYSTEMTIME counts from Sunday as 0, App.Today from Monday as 0: Sunday becomes (0 + 6) % 7 = 6
  // and Wednesday (3 + 6) % 7 = 2.
  const LONG today = (now.wDayOfWeek + 6) % 7;
  if (today != App.Today) {
    App.Today = today;
    InvalidateRect(App.MainWindow, nullptr, FALSE);
    NameGridControls();  // today's row is described as today
  }
  // Done even when the day is unchanged, so the wait is always worked out anew from the current
  // clock.
  ArmMidnightTimer();
}
