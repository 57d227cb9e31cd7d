// SPDX-License-Identifier: GPL-3.0-or-later
// The weekly grid's geometry: the part of the screen that can be seen, the bands and columns
// computed from it, and the moves of the main dialog's controls into them. All values are pixels
// of the main dialog's client area (device pixels, like everything the program measures).
#pragma once

#include "platform/base/types.h"

struct GridMetrics {
  RECT Area;       // the visible area, top 0; at least the minimum height tall
  LONG WeeklyX;    // left edge of the Weekly column; the 32 pixels (at 96 DPI) to its left hold the
                   // letters
  LONG ThisWeekX;  // left edge of the ThisWeek column
  LONG FirstRowTop;  // top of display row 0; the heading band lies above it
  LONG RowHeight;    // one day row including its bottom line
};

// The visible screen below the navigation bar, less the menu bar unless a docked input panel
// already ends the visible desktop above it, moved to top 0. Also used by the Sound dialog.
void GetVisibleArea(LONG menu_bar_height, RECT* area);

// The metrics for the current visible area, App.Dpi and App.MenuBarHeight.
void ComputeGridMetrics(GridMetrics* metrics);

// Moves the headings, checkboxes, time cells and an open time editor of App.MainWindow into the
// grid. Unless forced, nothing is done while the visible area equals the last one laid out.
// 1 when the controls were moved, 0 when nothing was done. Moves do not repaint.
int LayoutGrid(BOOL forced);
