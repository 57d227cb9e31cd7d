// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/dialog_frame.h"

#include <algorithm>
#include <cmath>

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

// Gives the secondary dialogs their common set-up, message answers, painted title and colour
// choice. RunSecondaryDialog opens a template over the main window; a dialog procedure such as
// SoundDialogProc then looks up its row with DialogFrameOf, passes it to InitDialogFrame and hands
// the messages it does not treat itself to HandleDialogFrameMessage. The title's colours rest on
// contrast ratios computed here, so they follow the desktop's palette.
constexpr double kReadableContrast = 4.5;

// Undoes the sRGB curve of one channel (0 to 255), giving linear light from 0 to 1 as the WCAG
// contrast formula needs it.
double ChannelLight(int value) {
  double v = value / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
  return 0.2126 * ChannelLight(GetRValue(c)) + 0.7152 * ChannelLight(GetGValue(c)) +
         0.0722 * ChannelLight(GetBValue(c));
}

double Contrast(COLORREF a, COLORREF b) {
  double la = Luminance(a), lb = Luminance(b);
  // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21. Taking
  // max and min makes the order of the arguments irrelevant.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a share of the way from c to white (share 0 to 256).
COLORREF TowardsWhite(COLORREF c, int share) {
  auto mix = [share](int v) { return static_cast<BYTE>(v + (255 - v) * share / 256); };
  return RGB(mix(GetRValue(c)), mix(GetGValue(c)), mix(GetBValue(c)));
}

constexpr DWORD kFullScreen = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU;
constexpr COLORREF kTitleColour = 0x009C5900;
constexpr int kCaptionUnits = 128;
constexpr int kTitleLeft = 9;
constexpr int kTitleHeight = 23;

// SoundDialogProc dereferences its lookup without a null check, so the IDD_SOUND row has to stay
// in this table.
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

// Two results are kept apart: the return value says whether the message was dealt with, *answer is
// what the dialog procedure must return for it. *answer is left untouched when the result is
// FALSE.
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
  // The same value DialogBoxIndirectParamW returns on failure, so callers have one error to test
  // for.
  if (!found) return -1;
  const void* bytes = LockResource(LoadResource(App.Instance, found));
  if (!bytes) return -1;
  return DialogBoxIndirectParamW(App.Instance, static_cast<LPCDLGTEMPLATEW>(bytes), App.MainWindow,
                                 procedure, 0);
}

BOOL IsDarkColour(COLORREF background) {
  // The two ratios always multiply to 21, so a dark background has more than 4.58 against white.
  // Mid grey RGB(128, 128, 128) has about 3.9 against white and 5.3 against black, and so counts
  // as light.
  return Contrast(background, RGB(255, 255, 255)) > Contrast(background, RGB(0, 0, 0));
}

COLORREF ReadableShadeOn(COLORREF colour, COLORREF background) {
  if (Contrast(colour, background) >= kReadableContrast) return colour;
  if (!IsDarkColour(background)) return colour;  // no lighter shade helps on a light ground
  // On black the title blue reaches only 2.9; share 48 gives 4.4 and share 56 gives 4.7, so
  // RGB(55, 125, 177) is returned. The steps end at 248, short of white.
  for (int share = 8; share < 256; share += 8) {
    COLORREF lighter = TowardsWhite(colour, share);
    if (Contrast(lighter, background) >= kReadableContrast) return lighter;
  }
  // White passes the limit on every background that IsDarkColour accepts, so this last resort
  // still reads.
  return RGB(255, 255, 255);
}

COLORREF TitleColourOn(COLORREF background) {
  return ReadableShadeOn(kTitleColour, background);
}

void PaintDialogTitle(HWND dialog, LONG dpi) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(dialog, &paint);
  if (!dc) return;
  const int width = GetDeviceCaps(dc, HORZRES);

  LOGFONTW description{};
  // Starts from the font already selected in the DC and changes only its weight, so the title
  // keeps the dialog's face and size.
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof description, &description);
  description.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&description);
  HGDIOBJ old_font = SelectObject(dc, bold);
  // The dialog's background is the desktop's button face; on a dark one the blue would not read.
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  const BOOL dark = IsDarkColour(ground);
  SetTextColor(dc, dark ? TitleColourOn(ground) : kTitleColour);

  // Read at every paint: a caption changed since the last one shows at once.
  WCHAR caption[kCaptionUnits];
  GetWindowTextW(dialog, caption, kCaptionUnits);
  RECT band{static_cast<LONG>(kTitleLeft * dpi / 96), 0, width,
            static_cast<LONG>(kTitleHeight * dpi / 96)};
  DrawTextW(dc, caption, -1, &band, DT_SINGLELINE | DT_VCENTER);
  // GDI objects must be out of the DC before they are deleted, so the old font goes back first;
  // the pen below follows the same order.
  SelectObject(dc, old_font);
  DeleteObject(bold);

  HPEN pen = CreatePen(PS_SOLID, static_cast<int>(dpi / 96), dark ? GetSysColor(COLOR_BTNTEXT) : 0);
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

double ColourContrast(COLORREF a, COLORREF b) {
  return Contrast(a, b);
}
