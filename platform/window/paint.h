// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a window: the device context of a paint, and one for a window's device capabilities.
#pragma once

#include "platform/base/types.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// Inside the WM_PAINT of a shown window: a context drawing on its widget, clipped to the part to
// paint (rcPaint). Elsewhere (a window without a widget, a WM_PAINT sent by hand) the context
// draws nowhere and rcPaint is the client rectangle. Its LOGPIXELSX/Y are 96 x the screen's
// device-pixel ratio, HORZRES/VERTRES the size of the window's top-level client area. Null with
// ERROR_INVALID_WINDOW_HANDLE for no window of this thread.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// A context that draws nowhere, for GetDeviceCaps: of the window (null: of the primary screen).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

#define RDW_INVALIDATE 0x0001u
#define RDW_ERASE 0x0004u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u

// With RDW_INVALIDATE the rectangle (or region-less null: the whole window) is to be painted
// again, as InvalidateRect; RDW_UPDATENOW paints it before the call returns. Regions are not
// taken (FALSE with ERROR_CALL_NOT_IMPLEMENTED), nor any other flag; RDW_ERASE and
// RDW_ALLCHILDREN are accepted, the widgets erase and paint their children anyway.
BOOL RedrawWindow(HWND window, const RECT* rect, HANDLE region, UINT flags);
