// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's metrics and the layout of dialog 103's controls for visible areas of given sizes, on
// the real full-screen dialog with its soft-key bar. Built twice: at 96 DPI and, with
// QT_SCALE_FACTOR 2, at 192 DPI; each program runs the cases of its DPI.
#include <gtest/gtest.h>

#include "tests/ui/main/grid/grid_world.h"

#ifndef GRID_SCALE
#define GRID_SCALE 1
#endif
// One suite name per DPI, so the two programs' tests are told apart.
#if GRID_SCALE == 2
#define GRIDLAYOUT_SUITE GridLayoutAt192Dpi
#else
#define GRIDLAYOUT_SUITE GridLayoutAt96Dpi
#endif

namespace {

struct Case {
  int scale;          // device pixels per logical pixel: 1 is 96 DPI, 2 is 192 DPI
  int width, height;  // the visible area, menu bar taken off
  // ComputeGridMetrics
  int area_bottom, row_height, first_row_top, weekly_x, this_week_x;
  // LayoutGrid: the column starts as laid out, and the cell height
  int laid_weekly_x, laid_this_week_x, cell_height;
};

const Case kCases[] = {
    // The handheld's portrait screen less the navigation and menu bars.
    {1, 240, 268, 268, 34, 30, 32, 136, 32, 136, 20},
    // Only 150 pixels to see (the input panel up): the grid keeps its minimum height of 188.
    {1, 240, 150, 188, 24, 20, 32, 136, 32, 136, 20},
    // One pixel more than 8 rows of 24: the rows grow to 25.
    {1, 240, 193, 193, 25, 18, 32, 136, 32, 136, 20},
    // A landscape screen: wider columns, rows of 31.
    {1, 320, 240, 240, 31, 23, 32, 176, 32, 176, 20},
    // The portrait screen at 192 DPI: the letter column is 64 wide, as the corners drawn for the
    // DPI are, so the columns need no shift to clear them.
    {2, 480, 536, 536, 68, 60, 64, 272, 64, 272, 40},
    // At 192 DPI the minimum height is 376; the cell keeps 40 (at most the row less 3).
    {2, 480, 300, 376, 48, 40, 64, 272, 64, 272, 40},
};

// Qt places widgets at whole logical pixels: at scale 2 an odd device position or size lands on
// its even neighbour above (the layer rounds half up).
int Placed(int device) {
  return GRID_SCALE * ((device + GRID_SCALE / 2) / GRID_SCALE);
}

TEST(GRIDLAYOUT_SUITE, WorkedExamples) {
  grid_test::Start(GRID_SCALE, 0, 0);
  grid_test::RunInDialog([&](HWND dialog) {
    ASSERT_EQ(grid_test::SetUpError(), 0u);
    EXPECT_EQ(App.Dpi, 96 * GRID_SCALE);
    for (const Case& c : kCases) {
      if (c.scale != GRID_SCALE) continue;
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at scale " << c.scale);
      ASSERT_TRUE(grid_test::SetVisibleArea(dialog, c.width, c.height));

      GridMetrics m;
      std::memset(&m, 0x5A, sizeof m);  // every field must be written
      ComputeGridMetrics(&m);
      EXPECT_EQ(m.Area.left, 0);
      EXPECT_EQ(m.Area.top, 0);
      EXPECT_EQ(m.Area.right, c.width);
      EXPECT_EQ(m.Area.bottom, c.area_bottom);
      EXPECT_EQ(m.RowHeight, c.row_height);
      EXPECT_EQ(m.FirstRowTop, c.first_row_top);
      EXPECT_EQ(m.WeeklyX, c.weekly_x);
      EXPECT_EQ(m.ThisWeekX, c.this_week_x);

      // The resize was a screen reset: the dialog laid out for the new area.
      EXPECT_TRUE(EqualRect(&App.LayoutCache, &m.Area));

      // With the editor open on Wednesday's Weekly cell, it moves with the cell.
      HWND editor = GetDlgItem(dialog, IDC_TIME_EDITOR);
      RECT editor_before = grid_test::ControlRect(dialog, IDC_TIME_EDITOR);
      App.EditButton = GetDlgItem(dialog, IDC_CELL_FIRST + 2);
      EXPECT_EQ(LayoutGrid(TRUE), 1);
      EXPECT_EQ(LayoutGrid(FALSE), 0);  // the same area: nothing to do
      App.EditButton = nullptr;

      RECT check = grid_test::ControlRect(dialog, IDC_CHECK_FIRST);
      int check_width = check.right - check.left;
      EXPECT_GT(check_width, 0);
      int column = c.laid_this_week_x - c.laid_weekly_x;
      int cell_top = c.first_row_top + (c.row_height - c.cell_height) / 2;
      struct Expected {
        int id, left, top, width, height;
      } expected[] = {
          {IDC_CHECK_FIRST, c.laid_weekly_x + 7, c.first_row_top, check_width, c.row_height - 1},
          {IDC_CHECK_FIRST + 13, c.laid_this_week_x + 7, c.first_row_top + 6 * c.row_height,
           check_width, c.row_height - 1},
          {IDC_CELL_FIRST, c.laid_weekly_x + check_width + 14, cell_top, column - check_width - 22,
           c.cell_height},
          {IDC_CELL_FIRST + 10, c.laid_this_week_x + check_width + 14, cell_top + 3 * c.row_height,
           column - check_width - 22, c.cell_height},
          {IDC_TIME_EDITOR, c.laid_weekly_x + check_width + 14, cell_top + 2 * c.row_height,
           column - check_width - 22, editor_before.bottom - editor_before.top},
      };
      for (const Expected& e : expected) {
        RECT r = grid_test::ControlRect(dialog, e.id);
        EXPECT_EQ(r.left, Placed(e.left)) << "control " << e.id;
        EXPECT_EQ(r.top, Placed(e.top)) << "control " << e.id;
        EXPECT_EQ(r.right - r.left, Placed(e.width)) << "control " << e.id;
        EXPECT_EQ(r.bottom - r.top, Placed(e.height)) << "control " << e.id;
      }
      // The headings centred in the band above the rows, at the height the template gave them.
      RECT weekly = grid_test::ControlRect(dialog, IDC_HEADING_WEEKLY);
      RECT this_week = grid_test::ControlRect(dialog, IDC_HEADING_THIS_WEEK);
      int heading_height = weekly.bottom - weekly.top;
      EXPECT_GT(heading_height, 0);
      EXPECT_EQ(weekly.left, Placed(c.laid_weekly_x + 8));
      EXPECT_EQ(this_week.left, Placed(c.laid_this_week_x + 8));
      EXPECT_EQ(weekly.top, Placed((c.first_row_top - heading_height) / 2));
      EXPECT_EQ(this_week.top, weekly.top);
      EXPECT_EQ(weekly.right - weekly.left, Placed(column - 8));
      EXPECT_EQ(IsWindowVisible(editor), FALSE);  // moving it does not show it
    }

    // A screen reset that leaves the visible area as it was moves nothing; one that changes it
    // lays the grid out anew.
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * GRID_SCALE, 268 * GRID_SCALE));
    int layouts = grid_test::Layouts();
    SendMessageW(dialog, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(grid_test::Layouts(), layouts);
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * GRID_SCALE, 300 * GRID_SCALE));
    EXPECT_EQ(grid_test::Layouts(), layouts + 1);
    RECT check = grid_test::ControlRect(dialog, IDC_CHECK_FIRST + 6);
    int row_height = 300 * GRID_SCALE / 8 + 1;
    EXPECT_EQ(check.top, Placed(300 * GRID_SCALE - 7 * row_height + 6 * row_height));
  });
}

}  // namespace
