// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the weekly grid: the coloured day bands with their letters, the lines between rows
// and columns, the slanted corners of the day column, the today marker, and the owner-drawn time
// cells. Rows are display rows (0 shows DayIndex App.FirstDayOfWeek).
#pragma once

#include "platform/base/types.h"
#include "platform/window/controls.h"

// The band colour and the text colour of a display row: pink with dark red for Sunday, light blue
// with dark blue for Saturday, grey with black for the other days.
COLORREF RowColour(int row);
COLORREF RowTextColour(int row);
// The text colour of a disabled time cell of the row (the grid greyed out while the master switch
// is off): the desktop's disabled text where it stands apart from the row's colour.
COLORREF GreyedTimeColour(int row);

// App.RowBrushes[r]: a solid brush of RowColour(r) for each display row. They live as long as the
// main dialog, which deletes them at its WM_DESTROY.
void CreateRowBrushes();

// The WM_PAINT work of the main dialog App.MainWindow. Every object it makes it frees again.
void PaintGrid();

// The WM_DRAWITEM work for the time cell of column and display row: the focus rectangle alone
// for a focus change; otherwise, for a full draw, the slot's time right-aligned in the row's
// colours when the slot is active, and the focus rectangle when the cell has the focus.
void DrawTimeCell(int column, int row, const DRAWITEMSTRUCT* item);

// LoadBitmapW of bitmap number of the module, with its size read back with GetObjectW. The
// caller deletes the bitmap. Null with width and height 0 when it cannot be loaded.
HBITMAP LoadBitmapSize(HINSTANCE module, int number, LONG* width, LONG* height);
