// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmaps: the bitmap resources of the executable as drawing objects.
#pragma once

#include "platform/base/types.h"

struct BITMAP {
  LONG bmType;  // 0
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes of one row, rounded up to an even number
  WORD bmPlanes;      // 1
  WORD bmBitsPixel;   // 1 for a black-and-white bitmap, 32 for colour
  LPVOID bmBits;      // null: the bits are the drawing layer's
};
typedef BITMAP* LPBITMAP;

#define BI_RGB 0

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
#pragma pack(pop)

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// Loads bitmap resource name (a number with MAKEINTRESOURCE or a string) of the module. A
// bitmap whose colour table holds only black and white becomes a 1-bit bitmap, any other a colour
// bitmap. The caller deletes it with DeleteObject. Null with the error of FindResourceW when there
// is no such bitmap, ERROR_INVALID_DATA when its bytes are not a bitmap this layer reads (1, 4, 8,
// 24 or 32 bits per pixel, uncompressed).
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
