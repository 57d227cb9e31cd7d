// SPDX-License-Identifier: GPL-3.0-or-later
// Device contexts: what is selected into one and its colours. The window layer makes them
// (GetDC, BeginPaint) and frees them (ReleaseDC, EndPaint); the drawing calls are in draw.h.
#pragma once

#include "platform/base/types.h"

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define TRANSPARENT 1
#define OPAQUE 2

#define CLR_INVALID 0xFFFFFFFFu

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22

// LOGPIXELSX/Y: the context's dots per inch (96 × the device-pixel ratio); HORZRES/VERTRES: the
// screen's size in pixels; BITSPIXEL 32, PLANES 1. 0 for another index or an unknown context.
int GetDeviceCaps(HDC dc, int index);

// Selects a pen, brush or font into the context and answers the one it replaces; null with
// ERROR_INVALID_HANDLE for an unknown context or object. Selecting a bitmap is not made here
// (null with ERROR_CALL_NOT_IMPLEMENTED): the program draws bitmaps with TransparentImage.
// A selected object stays usable by the context even when it is deleted meanwhile.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// OBJ_PEN, OBJ_BRUSH or OBJ_FONT: what is selected. A new context has the stock black pen, white
// brush and DEFAULT_GUI_FONT.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Each answers the previous value, CLR_INVALID (or 0 for the mode) for an unknown context. A new
// context has black text, opaque, on white, or on the window's own background colour when it
// paints a window (where we differ: the handheld's windows were white).
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// The desktop's colours (its palette when the program has one, else fixed light ones); 0 for an
// unknown index.
DWORD GetSysColor(int index);
