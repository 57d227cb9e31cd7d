// SPDX-License-Identifier: GPL-3.0-or-later
// The Sound dialog's list of wave files (list box IDC_SOUND_LIST): the files of the usual sound
// folders and of every storage card's root, grouped by folder. Each item's text begins with a
// five-character key (the folder's initial and its scan number), so the list box's own sorting
// puts a folder's header right before its files and keeps folders of one initial apart.
#pragma once

#include "platform/base/types.h"
#include "platform/window/controls.h"

// The longest item text and its terminator: the key, then a folder and a file name of at most
// MAX_PATH units together.
#define SOUND_ITEM_UNITS (5 + MAX_PATH + 1)

// Obtains App.WaveIcon and App.FolderIcon, empties the list and fills it afresh by scanning the
// folders in their order: the application-data folder's "Sounds", the documents, the music, the
// system sounds and their "Rings", then every storage card.
void FillSoundList(HWND dialog);

// Adds folder's (ending in a backslash) wave files to the list and, when it has at least one, its
// header. The folder takes the number *counter, which advances whether or not it holds a file.
void AddSoundFolder(HWND dialog, int list, LPCWSTR folder, UINT* counter);

// TRUE with the full path of the selected file item in path (MAX_PATH units); FALSE when nothing
// or a folder header is selected.
BOOL GetSelectedSoundFile(HWND dialog, LPWSTR path);

// The owner drawing of one item: a header as its folder's name after the folder icon, a file
// indented, as its name without the extension after the wave icon.
void DrawSoundListItem(const DRAWITEMSTRUCT* item);
