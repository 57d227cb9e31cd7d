// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/sound_dialog.h"

#include <utility>

#include "alert/wave_player.h"
#include "core/app_state.h"
#include "core/resource_text.h"
#include "core/settings.h"
#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/gdi/rect.h"
#include "platform/shell/file_picker.h"
#include "platform/shell/folders.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/screen.h"
#include "platform/window/accessibility.h"
#include "platform/window/cursor.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/control_rect.h"
#include "ui/dialogs/current_sound.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/sound_list.h"
#include "ui/main/grid_layout.h"

namespace {

// Runs the Sound dialog from WM_INITDIALOG to WM_DESTROY, with SoundDialogProc handing each
// message to its handler. OK, a confirmed Default and a picked file store the options and end the
// dialog with IDOK; Cancel stores nothing. The layout rectangle, the two list icons and the
// player's lock live in App, not in the dialog. InitSoundDialog therefore prepares them at each
// opening, and OnDestroy stops the preview before it releases the lock and icons.
constexpr WCHAR kCaption[] = u"VUQ:: Alvora";
constexpr WCHAR kFilterPattern[] = u"*.wav";
constexpr LONG kMinimumHeight = 188;
constexpr LONG kSymbolSize = 10;

// Multiplies before dividing, so that DPI values between multiples of 96 count: 10 pixels at 120
// DPI become 1200 / 96 = 12, rounded down.
LONG Scaled(LONG pixels) {
  return pixels * App.Dpi / 96;
}

// The chosen file becomes the current alarm sound; the user hears why when it cannot, and the
// earlier sound stays (current_sound.h makes the change atomic).
void MakeCurrentSound(HWND dialog, LPCWSTR path) {
  // Read from the box, not from Settings.LinkFiles: the callers store the options only after this,
  // so the setting may still hold the earlier choice.
  const BOOL link = IsDlgButtonChecked(dialog, IDC_SOUND_LINK) == BST_CHECKED;
  if (SetCurrentSoundFile(dialog, path, link)) return;
  UINT id = link ? IDS_SOUND_LINK_FAILED : IDS_SOUND_COPY_FAILED;
  // GetLastError has to be read before LoadResourceText and MessageBoxW, which may replace the
  // code SetCurrentSoundFile left. A full disk is told apart only for a copy.
  if (!link && GetLastError() == ERROR_DISK_FULL) id = IDS_SOUND_DISK_FULL;
  WCHAR text[RESOURCE_TEXT_UNITS];
  MessageBoxW(dialog, LoadResourceText(id, text, RESOURCE_TEXT_UNITS), kCaption, MB_ICONWARNING);
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDOK:
      // The preview may be playing the very file that is about to be replaced, so it stops before
      // the sound is changed. Default and Browse keep the same order.
      StopWave();
      AcceptSoundDialog(dialog);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      // The preview stops at WM_DESTROY.
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_SOUND_VOLUME:
      // Makes a new choice audible at once in a preview that is already playing; PlayPreview reads
      // the list only when it starts.
      if (HIWORD(wParam) == CBN_SELCHANGE) SetWaveVolume(GetPreviewVolume(dialog));
      return FALSE;
    case IDC_SOUND_PLAY:
      PlayPreview(dialog);
      return TRUE;
    case IDC_SOUND_STOP:
      StopWave();
      return TRUE;
    case CMD_SOUND_DEFAULT:
      StopWave();
      // A declined question leaves the dialog open, though with the preview already stopped.
      if (UseDefaultSound(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case CMD_SOUND_BROWSE:
      StopWave();
      if (BrowseSoundFile(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR OnDrawItem(WPARAM control, const DRAWITEMSTRUCT* item) {
  switch (control) {
    case IDC_SOUND_LIST:
      DrawSoundListItem(item);
      return TRUE;
    case IDC_SOUND_PLAY:
    case IDC_SOUND_STOP:
      DrawPlayStopButton(control == IDC_SOUND_PLAY, item);
      return TRUE;
    default:
      return FALSE;
  }
}

void OnDestroy() {
  StopWave();
  DeleteCriticalSection(&App.WaveLock);
  if (App.WaveIcon) DestroyIcon(App.WaveIcon);
  if (App.FolderIcon) DestroyIcon(App.FolderIcon);
  // FillSoundList destroys any icon handle that is not null, so a stale one left here would be
  // destroyed a second time at the next opening.
  App.WaveIcon = nullptr;
  App.FolderIcon = nullptr;
}

// The two buttons show a symbol, not a text: a screen reader says their names.
void NamePlayStopButtons(HWND dialog) {
  for (auto [id, text] :
       {std::pair{IDC_SOUND_PLAY, IDS_PLAY}, std::pair{IDC_SOUND_STOP, IDS_STOP}}) {
    WCHAR name[RESOURCE_TEXT_UNITS] = {};
    SetHwndPropStr(GetDlgItem(dialog, id), OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME,
                   LoadResourceText(text, name, RESOURCE_TEXT_UNITS));
  }
}

}  // namespace

INT_PTR CALLBACK SoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const DialogFrame& frame = *DialogFrameOf(IDD_SOUND);
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitSoundDialog(dialog);
      return TRUE;
    case WM_ACTIVATE:
      // Comes often: the layout itself sees whether the visible area changed.
      LayoutSoundDialog(dialog, FALSE);
      return FALSE;
    case WM_SETTINGCHANGE:
      // SPI_SETSIPINFO reports that the on-screen keyboard appeared, went or changed size, which
      // alters the visible area.
      if (wParam == SETTINGCHANGE_RESET || wParam == SPI_SETSIPINFO)
        LayoutSoundDialog(dialog, FALSE);
      return FALSE;
    case WM_MEASUREITEM:
      if (wParam != IDC_SOUND_LIST) return FALSE;
      // Windows asks for a fixed item height before WM_INITDIALOG, so this may depend only on what
      // is set before the dialog opens, such as App.Dpi.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(Scaled(16));
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case MSG_WAVE_DONE:
      OnWaveDone(lParam);
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    default:
      // A handled message can still carry the answer FALSE, as WM_ERASEBKGND does, so that the
      // default processing follows.
      return HandleDialogFrameMessage(dialog, frame, message, &answer) ? answer : FALSE;
  }
}

void InitSoundDialog(HWND dialog) {
  // The scan can take a while on slow storage cards.
  HCURSOR previous = GetCursor();
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  InitDialogFrame(dialog, *DialogFrameOf(IDD_SOUND));
  FillSoundList(dialog);

  HWND volume = GetDlgItem(dialog, IDC_SOUND_VOLUME);
  SendMessageW(volume, CB_RESETCONTENT, 0, 0);
  // The position in the list is the stored value: the first string is volume 0. StoreSoundOptions
  // and GetPreviewVolume count on this order.
  for (UINT id = IDS_VOLUME_FIRST; id <= IDS_VOLUME_LAST; ++id) {
    WCHAR name[RESOURCE_TEXT_UNITS];
    SendMessageW(volume, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(LoadResourceText(id, name, RESOURCE_TEXT_UNITS)));
  }
  // A stored value outside 0 to 4 selects nothing.
  SendMessageW(volume, CB_SETCURSEL, static_cast<WPARAM>(static_cast<LONG>(Settings.Volume)), 0);
  CheckDlgButton(dialog, IDC_SOUND_LINK, Settings.LinkFiles ? BST_CHECKED : BST_UNCHECKED);
  NamePlayStopButtons(dialog);
  // Forced, because App.SoundLayoutRect outlives the dialog: at a second opening the area could
  // equal the remembered one while the new controls still stand where the template put them.
  LayoutSoundDialog(dialog, TRUE);

  SHMENUBARINFO bar{};
  bar.cbSize = 36;
  bar.hwndParent = dialog;
  bar.nToolBarId = IDR_MENUBAR_SOUND;
  bar.hInstRes = App.Instance;
  SHCreateMenuBar(&bar);
  // Pairs with DeleteCriticalSection in OnDestroy, so it must run exactly once per opening.
  InitializeCriticalSection(&App.WaveLock);
  SetCursor(previous);
}

void LayoutSoundDialog(HWND dialog, BOOL forced) {
  RECT area{};
  GetVisibleArea(App.MenuBarHeight, &area);
  if (area.bottom < Scaled(kMinimumHeight)) area.bottom = Scaled(kMinimumHeight);
  // Compared after the minimum is applied: while the visible area stays below it, further changes
  // of its bottom edge move nothing.
  if (!forced && EqualRect(&area, &App.SoundLayoutRect)) return;
  RECT list{};
  RECT check{};
  HWND list_window = GetControlRect(dialog, IDC_SOUND_LIST, &list);
  HWND check_window = GetControlRect(dialog, IDC_SOUND_LINK, &check);
  App.SoundLayoutRect = area;
  const LONG check_height = check.bottom - check.top;
  // The list's left margin is repeated on its right and below it. With an area of 240 by 294 from
  // 0, the list at 8, 60 and a box 20 high at left 8, the list becomes 224 by 198 and ends at 258;
  // the box starts at 266, leaving 8 above and below it.
  SetWindowPos(list_window, nullptr, 0, 0, area.right - area.left - 2 * list.left,
               area.bottom - area.top - list.top - list.left - check_height - check.left,
               SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(check_window, nullptr, check.left, area.bottom - check.left - check_height, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

BOOL StoreSoundOptions(HWND dialog) {
  const LRESULT selected = SendDlgItemMessageW(dialog, IDC_SOUND_VOLUME, CB_GETCURSEL, 0, 0);
  // With no selection CB_GETCURSEL gives -1; its low byte 0xFF becomes -1 again as int8_t, and at
  // the next opening CB_SETCURSEL with -1 again selects nothing.
  Settings.Volume = static_cast<int8_t>(selected & 0xFF);
  Settings.LinkFiles = IsDlgButtonChecked(dialog, IDC_SOUND_LINK) == BST_CHECKED ? 1 : 0;
  return TRUE;
}

DWORD GetPreviewVolume(HWND dialog) {
  switch (SendDlgItemMessageW(dialog, IDC_SOUND_VOLUME, CB_GETCURSEL, 0, 0)) {
    case 0:
      return 0;
    case 1:
      return 0xAAAAAAAA;
    case 2:
      return 0xDDDDDDDD;
    default:
      // Ascending rises only in the alert; no selection plays like the alert would: loud.
      return 0xFFFFFFFF;
  }
}

void PlayPreview(HWND dialog) {
  const DWORD volume = GetPreviewVolume(dialog);
  WCHAR path[MAX_PATH];
  // The player stops a running preview first, so play again starts from the beginning.
  if (GetSelectedSoundFile(dialog, path)) {
    PlayWave(dialog, path, volume);
  } else {
    PlayCurrentSound(dialog, volume);
  }
}

void DrawPlayStopButton(BOOL play, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  const LONG s = Scaled(kSymbolSize);
  // The symbol is the opposite of the button's face: black on a light face, white when pressed,
  // and the other way round on a dark desktop's face, where black would not show.
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  // An exclusive or: pressed on a light face gives white, pressed on a dark face gives black.
  const bool white = pressed != (IsDarkColour(GetSysColor(COLOR_BTNFACE)) != FALSE);
  HGDIOBJ pen = GetStockObject(white ? WHITE_PEN : BLACK_PEN);
  HGDIOBJ brush = GetStockObject(white ? WHITE_BRUSH : BLACK_BRUSH);
  const UINT state = pressed ? DFCS_BUTTONPUSH | DFCS_PUSHED : DFCS_BUTTONPUSH;
  RECT area = item->rcItem;
  // A mere press arrives as ODA_SELECT and skips this full frame; the button with the focus gets
  // its pressed face from the inner frame below.
  if (item->itemAction & ODA_DRAWENTIRE) DrawFrameControl(dc, &area, DFC_BUTTON, state);
  if (item->itemState & ODS_FOCUS) {
    RECT inner = area;
    InflateRect(&inner, -static_cast<int>(Scaled(1)), -static_cast<int>(Scaled(1)));
    DrawFrameControl(dc, &inner, DFC_BUTTON, state);
  }
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  const LONG w = area.right - area.left;
  const LONG h = area.bottom - area.top;
  // An owner-drawn button's rectangle starts at 0, 0, so no offset is added. At 40 by 20 with a
  // symbol of 10, it spans 15 to 25 across and 5 to 15 down.
  const LONG left = (w - s) / 2;
  const LONG top = (h - s) / 2;
  const LONG right = (w + s) / 2;
  const LONG bottom = (h + s) / 2;
  if (play) {
    const POINT triangle[3] = {{left, bottom}, {right, (bottom + top) / 2}, {left, top}};
    Polygon(dc, triangle, 3);
  } else {
    Rectangle(dc, left, top, right, bottom);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
}

BOOL AcceptSoundDialog(HWND dialog) {
  WCHAR path[MAX_PATH];
  if (GetSelectedSoundFile(dialog, path)) MakeCurrentSound(dialog, path);
  return StoreSoundOptions(dialog);
}

BOOL UseDefaultSound(HWND dialog) {
  WCHAR text[RESOURCE_TEXT_UNITS];
  if (MessageBoxW(dialog, LoadResourceText(IDS_SOUND_DEFAULT, text, RESOURCE_TEXT_UNITS), kCaption,
                  MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return FALSE;
  DeleteCurrentSoundFiles(dialog);
  return StoreSoundOptions(dialog);
}

BOOL BrowseSoundFile(HWND dialog) {
  // The picker takes its initial file name from this buffer, so it must start out empty.
  WCHAR file[MAX_PATH] = {};
  // The filter's name, its pattern and the list's end: three terminators in a row.
  WCHAR filter[RESOURCE_TEXT_UNITS + 8] = {};
  LoadResourceText(IDS_SOUND_FILTER, filter, RESOURCE_TEXT_UNITS);
  // Writes past the name's terminator: after a name of 6 units the pattern fills 7 to 11, its
  // terminator is at 12, and the zeroed 13 ends the list. The 8 extra units hold this behind the
  // longest name.
  lstrcpyW(filter + lstrlenW(filter) + 1, kFilterPattern);
  WCHAR title[RESOURCE_TEXT_UNITS];
  OPENFILENAMEEX record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = dialog;
  record.lpstrFilter = filter;
  record.lpstrFile = file;
  record.nMaxFile = MAX_PATH;
  record.lpstrTitle = LoadResourceText(IDS_SOUND_PICKER_TITLE, title, RESOURCE_TEXT_UNITS);
  record.Flags = OFN_FILEMUSTEXIST;
  // The user's music is where a sound is looked for first, not the folder the program was
  // started from; without a music folder, the home folder.
  WCHAR start[MAX_PATH] = {};
  if (SHGetSpecialFolderPath(dialog, start, CSIDL_MYMUSIC, FALSE) ||
      SHGetSpecialFolderPath(dialog, start, CSIDL_PROFILE, FALSE)) {
    record.lpstrInitialDir = start;
  }
  // Cancelling leaves the sound and the stored options as they were, and OnCommand keeps the
  // dialog open.
  if (!GetOpenFileNameEx(&record)) return FALSE;
  MakeCurrentSound(dialog, file);
  return StoreSoundOptions(dialog);
}
