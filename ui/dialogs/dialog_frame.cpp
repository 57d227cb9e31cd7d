#include "ui/dialogs/dialog_frame.h"

#include "core/app_state.h"
#include "platform/base/resource.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/gdi/pen.h"
#include "platform/shell/screen.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/help.h"

namespace {

constexpr DWORD kFullScreen = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU;
constexpr COLORREF kTitleColour = 0x009C5900;
constexpr int kCaptionUnits = 128;
constexpr int kTitleLeft = 9;
constexpr int kTitleHeight = 23;

constexpr DialogFrame kFrames[] = {
    {IDD_ABOUT, SHIDIF_DONEBUTTON | kFullScreen, FALSE, FALSE, u"dialog_about"},
    {IDD_OPTIONS, kFullScreen, FALSE, TRUE, u"dialog_alarm_options"},
    {IDD_SET_ALL, kFullScreen, TRUE, TRUE, u"dialog_alarm_setall"},
    {IDD_SOUND, kFullScreen, FALSE, TRUE, u"dialog_alarm_sound"},
};

}  // namespace

const DialogFrame* DialogFrameOf(int number) {
  for (const DialogFrame& frame : kFrames) {
    if (frame.Number == number) return &frame;
  }
  return nullptr;
}

BOOL InitDialogFrame(HWND dialog, const DialogFrame& frame) {
  SHINITDLGINFO screen{SHIDIM_FLAGS, dialog, frame.InitFlags};
  if (!SHInitDialog(&screen)) return FALSE;
  // The template's WS_EX_CAPTIONOKBTN brought the caption's OK button; Set All has OK and Cancel
  // buttons of its own, and an OK in the caption would end it without applying the time.
  if (frame.HideDone) SHDoneButton(dialog, SHDB_HIDE);
  return TRUE;
}

BOOL HandleDialogFrameMessage(HWND dialog, const DialogFrame& frame, UINT message,
                              INT_PTR* answer) {
  switch (message) {
    case WM_PAINT:
      if (!frame.PaintsTitle) return FALSE;
      PaintDialogTitle(dialog, App.Dpi);
      *answer = FALSE;
      return TRUE;
    case WM_ERASEBKGND:
      EnableOwnerWindow(dialog);
      *answer = FALSE;  // the default erasing follows
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, DIALOG_CLOSED);
      *answer = TRUE;
      return TRUE;
    case WM_HELP:
      ShowHelpTopic(frame.HelpTopic);
      *answer = TRUE;
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR RunSecondaryDialog(int number, DLGPROC procedure) {
  HRSRC found = FindResourceW(App.Instance, MAKEINTRESOURCEW(number), RT_DIALOG);
  if (!found) return -1;
  const void* bytes = LockResource(LoadResource(App.Instance, found));
  if (!bytes) return -1;
  return DialogBoxIndirectParamW(App.Instance, static_cast<LPCDLGTEMPLATEW>(bytes), App.MainWindow,
                                 procedure, 0);
}

void PaintDialogTitle(HWND dialog, LONG dpi) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(dialog, &paint);
  if (!dc) return;
  const int width = GetDeviceCaps(dc, HORZRES);

  LOGFONTW description{};
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof description, &description);
  description.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&description);
  HGDIOBJ old_font = SelectObject(dc, bold);
  SetTextColor(dc, kTitleColour);

  // Read at every paint: a caption changed since the last one shows at once.
  WCHAR caption[kCaptionUnits];
  GetWindowTextW(dialog, caption, kCaptionUnits);
  RECT band{static_cast<LONG>(kTitleLeft * dpi / 96), 0, width,
            static_cast<LONG>(kTitleHeight * dpi / 96)};
  DrawTextW(dc, caption, -1, &band, DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old_font);
  DeleteObject(bold);

  HPEN pen = CreatePen(PS_SOLID, static_cast<int>(dpi / 96), 0);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  MoveToEx(dc, 0, band.bottom, nullptr);
  LineTo(dc, width, band.bottom);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  EndPaint(dialog, &paint);
}

void EnableOwnerWindow(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (IsWindow(owner)) EnableWindow(owner, TRUE);
}
