// SPDX-License-Identifier: GPL-3.0-or-later
// What the secondary dialogs (About, Options, Set All, Sound) share: how they are opened over the
// main dialog and set up full-screen, the title three of them paint at their top, and their
// answers to background erasing, closing and the help request.
#pragma once

#include "platform/base/types.h"
#include "platform/window/dialog.h"

// The result a secondary dialog ends with on WM_CLOSE: neither IDOK nor IDCANCEL.
#define DIALOG_CLOSED 16

// One secondary dialog's part of the shared behaviour.
struct DialogFrame {
  int Number;         // the dialog resource
  DWORD InitFlags;    // SHInitDialog's flags
  BOOL HideDone;      // the caption's OK button is hidden again (SHDoneButton SHDB_HIDE)
  BOOL PaintsTitle;   // WM_PAINT draws the caption as a bold title over a line
  LPCWSTR HelpTopic;  // the anchor WM_HELP opens
};

// The frame of dialog resource number; null for a number that is no secondary dialog.
const DialogFrame* DialogFrameOf(int number);

// WM_INITDIALOG's first step: the dialog set up full-screen over its owner with its flags (and
// the caption's OK button hidden where the frame says). FALSE when the shell refused.
BOOL InitDialogFrame(HWND dialog, const DialogFrame& frame);

// The messages every secondary dialog answers the same way: WM_PAINT (the painted title, for the
// dialogs that have one), WM_ERASEBKGND, WM_CLOSE and WM_HELP. TRUE when message was one of them,
// with the dialog procedure's answer in *answer.
BOOL HandleDialogFrameMessage(HWND dialog, const DialogFrame& frame, UINT message, INT_PTR* answer);

// Opens dialog resource number modally over the main dialog (App.MainWindow) with the
// procedure; the dialog's result, or -1 when its template is missing or it cannot be made.
INT_PTR RunSecondaryDialog(int number, DLGPROC procedure);

// The WM_PAINT of the Options, Set-All and Sound dialogs: the dialog's caption in bold, in the
// title blue, in a band 23 pixels high (at 96 DPI) across the screen, over a black line. On a dark
// desktop palette the title takes TitleColourOn its background and the line the palette's text.
void PaintDialogTitle(HWND dialog, LONG dpi);

// The title blue where it reads on background (a contrast of at least 4.5:1); on a background too
// dark for it, the lightest shade of that blue that does.
COLORREF TitleColourOn(COLORREF background);
// The same for any colour: itself where it reads on background, else its lightest shade that does
// on a dark background.
COLORREF ReadableShadeOn(COLORREF colour, COLORREF background);
// The contrast ratio of two colours, 1 (the same light) to 21 (black on white).
double ColourContrast(COLORREF a, COLORREF b);
// True when background is closer to black than to white.
BOOL IsDarkColour(COLORREF background);

// Enables the dialog's owner again. The modal loop disabled it; the secondary dialogs call this
// on every WM_ERASEBKGND so the main window keeps answering while one of them is open.
void EnableOwnerWindow(HWND dialog);
