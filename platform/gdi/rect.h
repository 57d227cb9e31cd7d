// SPDX-License-Identifier: GPL-3.0-or-later
// Rectangle arithmetic. A RECT holds the pixels from left to right − 1 and top to bottom − 1.
#pragma once

#include "platform/base/types.h"

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT target, const RECT* source);
// Grows the rectangle by dx on the left and the right and by dy at the top and the bottom
// (negative values shrink it). FALSE for a null rectangle.
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL EqualRect(const RECT* a, const RECT* b);  // FALSE when either is null
BOOL IsRectEmpty(const RECT* rect);            // TRUE for a null rectangle
BOOL PtInRect(const RECT* rect, POINT point);
// The common part of a and b; FALSE and an empty target when they do not meet.
BOOL IntersectRect(LPRECT target, const RECT* a, const RECT* b);
