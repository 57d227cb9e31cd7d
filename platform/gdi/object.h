// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing objects by handle: what every kind of them shares.
#pragma once

#include "platform/base/types.h"

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7

// Stock objects: shared, never freed (DeleteObject on one succeeds and changes nothing).
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// The stock object of that number; null with ERROR_INVALID_PARAMETER for another number.
HGDIOBJ GetStockObject(int which);

// Frees a bitmap, pen, brush or font. FALSE with ERROR_INVALID_HANDLE for a handle that is not an
// open object of these kinds (an icon, for one: that is DestroyIcon's).
BOOL DeleteObject(HGDIOBJ object);

// Copies the object's description (BITMAP, LOGBRUSH, LOGPEN or LOGFONTW) into buffer and answers
// the bytes written. With a null buffer, answers the size of the description. 0 when size is
// smaller than the description (ERROR_INSUFFICIENT_BUFFER) or the handle is not an open object
// (ERROR_INVALID_HANDLE).
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

// OBJ_* of an open object; 0 with ERROR_INVALID_HANDLE otherwise.
DWORD GetObjectType(HGDIOBJ object);
