// SPDX-License-Identifier: GPL-3.0-or-later
// The grid on a screen of fractional scale (QT_SCALE_FACTOR 1.25 or 1.5; 96 and 192 DPI have
// tests of their own): the pictures keep their size for the DPI, the slanted corners still meet
// the row lines, and no cell, box or text leaves its place.
#include <gtest/gtest.h>

#include <QLabel>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "tests/ui/main/grid/grid_world.h"

#ifndef GRID_SCALE_TEXT
#define GRID_SCALE_TEXT "1.5"
#define GRID_SCALE_SUITE GridAtScale150
#endif

namespace {

int Scaled(int value) {
  return value * App.Dpi / 96;
}

QColor Colour(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The box around the pixels of the rectangle that are not the colour.
QRect InkInside(const QImage& shot, const QRect& area, const QColor& band) {
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (shot.pixelColor(x, y) != band) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

QRect ToQRect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TEST(GRID_SCALE_SUITE, PicturesKeepTheirSizeAndEveryCellItsPlace) {
  setenv("QT_SCALE_FACTOR", GRID_SCALE_TEXT, 1);
  grid_test::Start(1, 0, 2);  // today Wednesday, row 2
  // The widest time of the day, in every slot.
  for (int d = 0; d < 7; ++d) {
    Settings.Weekly[d] = {1, 23 * 60 + 45};
    Settings.ThisWeek[d] = {1, 23 * 60 + 45};
  }
  grid_test::RunInDialog([&](HWND dialog) {
    // Read without the process's locale, which writes 1,25 on a German desktop.
    double scale = 0;
    const std::string_view text = GRID_SCALE_TEXT;
    std::from_chars(text.data(), text.data() + text.size(), scale);
    ASSERT_EQ(App.Dpi, static_cast<int>(96 * scale + 0.5));
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, Scaled(240), Scaled(268)));
    InvalidateRect(dialog, nullptr, FALSE);
    GridMetrics m{};
    ComputeGridMetrics(&m);
    EXPECT_EQ(m.WeeklyX, Scaled(32));
    const QImage shot = grid_test::Shot(dialog);
    const QColor grey = Colour(RowColour(2));

    // The TODAY marker, 6 x 19 at 96 DPI, has that size for this DPI (a pixel either way).
    const int top = m.FirstRowTop + 2 * m.RowHeight;
    const QRect marker = InkInside(shot, QRect(0, top, Scaled(8), m.RowHeight - Scaled(8)), grey);
    EXPECT_NEAR(marker.width(), Scaled(6), 1);
    EXPECT_NEAR(marker.height(), Scaled(19), 1);
    EXPECT_GE(marker.left(), 1);

    for (int r = 0; r < 7; ++r) {
      SCOPED_TRACE(testing::Message() << "row " << r);
      const int row_top = m.FirstRowTop + r * m.RowHeight;
      const int bottom = row_top + m.RowHeight - 1;
      const QColor band = Colour(RowColour(r));
      // The slanted line, scaled down from its double-size picture, still reaches the row line.
      const QRect corner(m.WeeklyX - Scaled(4), bottom - Scaled(2), Scaled(4), Scaled(2));
      bool line_near_end = false;
      for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (int x = corner.left(); x <= corner.right(); ++x) {
          line_near_end |= shot.pixelColor(x, y).lightness() + 40 < band.lightness();
        }
      }
      EXPECT_TRUE(line_near_end);
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << "column " << c);
        const QRect box = ToQRect(grid_test::ControlRect(dialog, IDC_CHECK_FIRST + 7 * c + r));
        const QRect cell = ToQRect(grid_test::ControlRect(dialog, IDC_CELL_FIRST + 7 * c + r));
        const int column_left = c == 0 ? m.WeeklyX : m.ThisWeekX;
        const int column_right = c == 0 ? m.ThisWeekX : m.Area.right;
        EXPECT_GE(box.left(), column_left);
        EXPECT_LE(box.right(), cell.left());
        EXPECT_LT(cell.right(), column_right);
        EXPECT_GE(cell.top(), row_top);
        EXPECT_LE(cell.bottom(), bottom);
        // The time stands inside its cell, whole: a clipped one would touch the cell's edge.
        const QRect ink = InkInside(shot, cell, band);
        ASSERT_TRUE(ink.isValid());
        EXPECT_GT(ink.left(), cell.left());
        EXPECT_LT(ink.right(), cell.right());
      }
    }
    // The headings' texts fit their controls.
    for (int id : {IDC_HEADING_WEEKLY, IDC_HEADING_THIS_WEEK}) {
      auto* heading = qobject_cast<QLabel*>(alvora::WidgetOf(GetDlgItem(dialog, id)));
      ASSERT_NE(heading, nullptr);
      EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width()) << id;
      EXPECT_LE(heading->fontMetrics().height(), heading->height()) << id;
    }
  });
}

}  // namespace
