// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/grid_layout.h"

#include "core/app_state.h"
#include "platform/gdi/rect.h"
#include "platform/shell/screen.h"
#include "platform/window/window.h"
#include "res/resource.h"

namespace {

// At least this many pixels at 96 DPI: with the input panel up the area may be smaller, and the
// grid then runs on below it rather than squeezing the rows unreadable.
constexpr LONG kMinimumHeight = 188;

// The 32 pixels (at 96 DPI) left of the Weekly column hold the day letters and the corner
// bitmaps, whose width they match at every DPI: the bitmaps are drawn at the DPI's scale.
constexpr LONG kLetterColumn = 32;

LONG Scaled(LONG value) {
  return value * App.Dpi / 96;
}

LONG WidthOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r.right - r.left;
}

LONG HeightOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r.bottom - r.top;
}

}  // namespace

void GetVisibleArea(LONG menu_bar_height, RECT* area) {
  SIPINFO info{};
  info.cbSize = 48;
  // On failure the zeroed record gives an empty area, which the grid's minimum height turns
  // into a grid of the minimum size.
  SHSipInfo(SPI_GETSIPINFO, 0, &info, 0);
  *area = info.rcVisibleDesktop;
  // A docked panel that is up already ends the visible desktop above itself and the menu bar.
  constexpr DWORD kDockedAndUp = SIPF_ON | SIPF_DOCKED;
  if ((info.fdwFlags & kDockedAndUp) != kDockedAndUp) area->bottom -= menu_bar_height;
  area->bottom -= area->top;
  area->top = 0;
}

void ComputeGridMetrics(GridMetrics* metrics) {
  LONG minimum = Scaled(kMinimumHeight);
  RECT& area = metrics->Area;
  GetVisibleArea(App.MenuBarHeight, &area);
  if (area.bottom < minimum) area.bottom = minimum;
  metrics->WeeklyX = area.left + Scaled(kLetterColumn);
  metrics->RowHeight = (area.bottom - area.top) / 8 + 1;
  metrics->FirstRowTop = area.bottom - 7 * metrics->RowHeight - area.top;
  metrics->ThisWeekX = (area.right + metrics->WeeklyX) / 2;
}

int LayoutGrid(BOOL forced) {
  GridMetrics m{};
  ComputeGridMetrics(&m);
  if (!forced && EqualRect(&m.Area, &App.LayoutCache)) return 0;

  HWND dialog = App.MainWindow;
  HWND editor = GetDlgItem(dialog, IDC_TIME_EDITOR);
  LONG editor_height = HeightOf(editor);

  // The sizes the dialog manager gave the first checkbox and heading from the template.
  LONG check_width = WidthOf(GetDlgItem(dialog, IDC_CHECK_FIRST));
  LONG heading_height = HeightOf(GetDlgItem(dialog, IDC_HEADING_WEEKLY));
  LONG column_width = m.ThisWeekX - m.WeeklyX;

  LONG heading_y = (m.Area.top + m.FirstRowTop - heading_height) / 2;
  MoveWindow(GetDlgItem(dialog, IDC_HEADING_WEEKLY), m.WeeklyX + 8, heading_y, column_width - 8,
             heading_height, FALSE);
  MoveWindow(GetDlgItem(dialog, IDC_HEADING_THIS_WEEK), m.ThisWeekX + 8, heading_y,
             column_width - 8, heading_height, FALSE);

  LONG cell_height = Scaled(20);
  if (cell_height > m.RowHeight - 3) cell_height = m.RowHeight - 3;
  LONG cell_width = column_width - check_width - 22;
  for (int r = 0; r < 7; ++r) {
    LONG row_top = m.FirstRowTop + r * m.RowHeight;
    LONG cell_top = m.FirstRowTop + (m.RowHeight - cell_height) / 2 + r * m.RowHeight;
    for (int c = 0; c < 2; ++c) {
      LONG x = c == 0 ? m.WeeklyX : m.ThisWeekX;
      MoveWindow(GetDlgItem(dialog, IDC_CHECK_FIRST + 7 * c + r), x + 7, row_top, check_width,
                 m.RowHeight - 1, FALSE);
      HWND cell = GetDlgItem(dialog, IDC_CELL_FIRST + 7 * c + r);
      LONG cell_x = x + check_width + 14;
      MoveWindow(cell, cell_x, cell_top, cell_width, cell_height, FALSE);
      if (cell && cell == App.EditButton) {
        MoveWindow(editor, cell_x, cell_top, cell_width, editor_height, FALSE);
      }
    }
  }
  App.LayoutCache = m.Area;
  return 1;
}
