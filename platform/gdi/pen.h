// SPDX-License-Identifier: GPL-3.0-or-later
// Pens: the lines between the grid's rows and under a dialog's title.
#pragma once

#include "platform/base/types.h"

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width in pixels; y is unused
  COLORREF lopnColor;
};

// A pen of the style, width in pixels (0 draws one pixel wide, as 1 does) and colour. Null with
// ERROR_INVALID_PARAMETER for another style or a negative width. Deleted with DeleteObject.
HPEN CreatePen(int style, int width, COLORREF colour);
