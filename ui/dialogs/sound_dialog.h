// SPDX-License-Identifier: GPL-3.0-or-later
// The Sound dialog (resource 137): the alarm's volume, a preview of a listed file or of the
// current sound, and the choice of the alarm sound: a listed file, any file picked with the
// shell's picker ("More", "Browse...") or the built-in sound ("More", "Default"). It stores Volume
// and LinkFiles into the live settings, which the main dialog saves when it ends. While it is
// open it owns the process's wave player and its lock.
#pragma once

#include "platform/base/types.h"
#include "platform/window/controls.h"

INT_PTR CALLBACK SoundDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG's work, under the wait cursor: the frame, the list scanned afresh, the volume
// list, the link box, the layout, the menu bar and the player's lock.
void InitSoundDialog(HWND dialog);
// Fits the list and the link box to the visible area (at least 188 pixels high at 96 DPI). Unless
// forced, nothing moves while the area equals the last one laid out (App.SoundLayoutRect).
void LayoutSoundDialog(HWND dialog, BOOL forced);
// Volume from the volume list (-1 with no selection, kept in its low 8 bits) and LinkFiles from
// the link box. TRUE.
BOOL StoreSoundOptions(HWND dialog);
// The preview's volume word for the volume list's selection: 0, 0xAAAAAAAA, 0xDDDDDDDD, and full
// volume for High, Ascending and no selection.
DWORD GetPreviewVolume(HWND dialog);
// Plays the selected file, or the current alarm sound when no file is selected, from its start.
void PlayPreview(HWND dialog);
// The owner drawing of the play (a triangle) and stop (a square) buttons.
void DrawPlayStopButton(BOOL play, const DRAWITEMSTRUCT* item);
// OK: a selected file becomes the current alarm sound, then the options are stored. TRUE.
BOOL AcceptSoundDialog(HWND dialog);
// "Default": after the user's confirmation every CurrentAlarmSound file goes and the options are
// stored; TRUE. FALSE when the user did not confirm.
BOOL UseDefaultSound(HWND dialog);
// "Browse...": a file picked with the shell's picker becomes the current alarm sound and the
// options are stored; TRUE. FALSE when the user cancelled.
BOOL BrowseSoundFile(HWND dialog);
