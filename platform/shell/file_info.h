// SPDX-License-Identifier: GPL-3.0-or-later
// The icon the desktop shows for a kind of file: from the desktop's icon theme, by the file's MIME
// type (a wave file is audio-x-wav, else audio-x-generic) or "folder", drawn by us where the theme
// has none.
#pragma once

#include "platform/base/types.h"

struct SHFILEINFO {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
};
typedef SHFILEINFO SHFILEINFOW;

#define SHGFI_LARGEICON 0x000000u
#define SHGFI_SMALLICON 0x000001u
#define SHGFI_USEFILEATTRIBUTES 0x000010u
#define SHGFI_ICON 0x000100u

// With SHGFI_ICON: a new icon in info->hIcon, which the caller frees with DestroyIcon; the small
// one (SHGFI_SMALLICON) is 16 × 16 pixels at 96 DPI, the large one 32 × 32, both scaled by the
// screen's device-pixel ratio as the program's Dpi is. With SHGFI_USEFILEATTRIBUTES the kind comes
// from path's name and attributes alone (FILE_ATTRIBUTE_DIRECTORY: a folder) and no file needs to
// exist; without it, from the file at path (FALSE with ERROR_FILE_NOT_FOUND when there is none).
// Answers 1. Where we differ: only these flags are offered (others give 0 with
// ERROR_NOT_SUPPORTED); iIcon, dwAttributes and the names are left zero.
DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags);
