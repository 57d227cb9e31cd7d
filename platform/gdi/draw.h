// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing into a device context, in its pixels. Positions and rectangles follow the platform's
// rules: a rectangle covers left to right − 1, a line stops before its end point.
#pragma once

#include "platform/base/types.h"

#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

#define DFC_BUTTON 4
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_PUSHED 0x0200

// All answer FALSE (0) with ERROR_INVALID_HANDLE for an unknown context or object.

// Fills the rectangle with the brush; a brush may also be a system colour index + 1.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The current position: MoveToEx sets it (and gives the previous one), LineTo draws to the point
// with the selected pen, without the point itself, and makes it the current position.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
// Outlined with the pen, filled with the brush; the outline is inside the rectangle.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);

// Draws count units of text (−1: up to the terminator) into the rectangle in the selected font
// and the text colour, on the background colour when the mode is OPAQUE. DT_SINGLELINE keeps it
// on one line; otherwise it breaks at line feeds and, with DT_WORDBREAK, between words. Without
// DT_NOPREFIX an '&' is dropped ("&&" gives one). DT_CALCRECT only measures: right and bottom of
// the rectangle become those of the text. Answers the height of the text. A font turned by its
// escapement is not taken (0 with ERROR_CALL_NOT_IMPLEMENTED): ExtTextOutW draws turned text.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
// Text with its top left at x, y. ETO_OPAQUE fills the rectangle with the background colour
// first, ETO_CLIPPED keeps the text inside it. A font's lfEscapement (tenths of a degree,
// counter-clockwise) turns the text about x, y; its lfOrientation is not read, the characters
// turn with the line. At 900 the text reads upwards and covers x to x + cy, y − cx to y of
// GetTextExtentPoint32W's size. Spacing arrays are not taken (FALSE with
// ERROR_CALL_NOT_IMPLEMENTED).
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* spacing);
// The size of count units of text in the selected font, unturned: cx along the line, cy the
// cell's height. FALSE with ERROR_INVALID_PARAMETER for a null size or text.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// Inverts every other pixel of the rectangle's edge: drawn twice, it is gone.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// Draws the source part of a bitmap into the destination rectangle, scaled, leaving out the
// pixels of the transparent colour. A black-and-white bitmap comes out in the context's colours:
// its black pixels in the background colour, its white pixels in the text colour.
// Where we differ: drawn smaller than its source, each pixel takes the mean of the source pixels
// it covers, as much opaque as they are not transparent, so that thin strokes of a picture made
// for a larger size neither drop out nor thicken (the platform skips source pixels).
BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HANDLE source, int source_x,
                      int source_y, int source_width, int source_height, COLORREF transparent);
// The icon at x, y; at its own size when cx and cy are 0. Only DI_NORMAL is drawn.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags);
// A push button's frame over the rectangle, raised, or sunk with DFCS_PUSHED. Other kinds: FALSE
// with ERROR_CALL_NOT_IMPLEMENTED.
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
