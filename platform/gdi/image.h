// SPDX-License-Identifier: GPL-3.0-or-later
// Icons and the general image loader.
#pragma once

#include "platform/base/types.h"

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

// Loads an icon group (IMAGE_ICON, RT_GROUP_ICON) or a bitmap (IMAGE_BITMAP) resource of the
// module. An icon is made at exactly cx × cy pixels from the group's image of that size, or else
// the nearest larger (else the largest) scaled; 0 for both means the group's first image's size,
// or 32 × 32 with LR_DEFAULTSIZE. A bitmap keeps its own size unless cx and cy are given.
// LR_SHARED is accepted and changes nothing (the caller may still destroy the image).
// Null with the error of FindResourceW when the resource is missing, ERROR_INVALID_DATA when its
// bytes cannot be read, ERROR_INVALID_PARAMETER for a negative size, and
// ERROR_CALL_NOT_IMPLEMENTED for cursors, for LR_LOADFROMFILE and for LR_MONOCHROME.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// LoadImageW of an icon at 32 × 32.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

// FALSE with ERROR_INVALID_HANDLE for a handle that is not an open icon.
BOOL DestroyIcon(HICON icon);
