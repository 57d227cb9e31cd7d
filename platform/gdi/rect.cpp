// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/rect.h"

#include <algorithm>

// Does plain coordinate arithmetic on caller-owned rectangles, keeping no state. Right and bottom
// are exclusive throughout, and sides are not reordered, so a rectangle may end up inverted; such
// a one counts as empty.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
  return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT target, const RECT* source) {
  if (!target || !source) return FALSE;
  *target = *source;
  return TRUE;
}

// Shrinking too far inverts the rectangle: left 0 and right 10 with dx = -6 give left 6 and right
// 4.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL IntersectRect(LPRECT target, const RECT* a, const RECT* b) {
  if (!target || !a || !b) return FALSE;
  // Built in a local first, so target may be a or b. Rectangles that only touch, one ending at 10
  // and one starting at 10, have no common part.
  RECT common{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&common)) {
    SetRectEmpty(target);
    return FALSE;
  }
  *target = common;
  return TRUE;
}
