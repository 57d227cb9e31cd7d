// SPDX-License-Identifier: GPL-3.0-or-later
// Solid brushes: the fill colour of a band, a control's background.
#pragma once

#include "platform/base/types.h"

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

struct LOGBRUSH {
  UINT lbStyle;  // BS_SOLID or BS_NULL
  COLORREF lbColor;
  ULONG_PTR lbHatch;  // 0: hatched brushes are not made here
};

// A solid brush of the colour (its top byte is ignored). The caller deletes it with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour);
