// SPDX-License-Identifier: GPL-3.0-or-later
// The painted grid, checked on a picture of the real dialog at computed pixels: band colours by
// day and first day of the week, row lines, the divider, the slanted corners, the day letters,
// the TODAY and TOD markers and a time cell's text. Built at 96 and at 192 DPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi_object.h"
#include "tests/ui/main/grid/grid_world.h"
#include "ui/dialogs/dialog_frame.h"

#ifndef GRID_SCALE
#define GRID_SCALE 1
#endif
// One suite name per DPI, so the two programs' tests are told apart.
#if GRID_SCALE == 2
#define GRIDPAINT_SUITE GridPaintAt192Dpi
#else
#define GRIDPAINT_SUITE GridPaintAt96Dpi
#endif

namespace {

constexpr int S = GRID_SCALE;

QColor Colour(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

const QColor kBlack(0, 0, 0);

// A bitmap of the grid as its picture file holds it, rows from the top ('#' black): at 96 DPI the
// picture itself, at 192 DPI the one drawn for twice the size, which is drawn pixel for pixel.
std::vector<std::string> Picture(const std::string& name) {
  std::ifstream file(std::string(ALVORA_SOURCE_DIR) + "/res/bitmaps/" + name +
                     (S == 2 ? "_2x" : "") + ".xpm");
  std::vector<std::string> quoted;
  for (std::string line; std::getline(file, line);) {
    if (line.size() > 1 && line[0] == '"') quoted.push_back(line.substr(1, line.rfind('"') - 1));
  }
  // The first quoted line gives the size and the colour count; the colours follow.
  if (quoted.empty()) return {};
  int width = 0, height = 0, colours = 0;
  std::sscanf(quoted[0].c_str(), "%d %d %d", &width, &height, &colours);
  return std::vector<std::string>(quoted.begin() + 1 + colours, quoted.end());
}

const std::vector<std::string> kToday = Picture("today");
const std::vector<std::string> kTod = Picture("tod");
const std::vector<std::string> kLine = Picture("corner_line");
const std::vector<std::string> kWedge = Picture("corner_wedge");

QColor DialogBackground(HWND dialog) {
  QWidget* widget = alvora::WidgetOf(dialog);
  return widget->palette().color(widget->backgroundRole());
}

// The marker's pixels over a band of the colour, its top left at x, y.
void ExpectMarker(const QImage& shot, const std::vector<std::string>& marker, int x, int y,
                  const QColor& band) {
  for (size_t row = 0; row < marker.size(); ++row) {
    for (size_t col = 0; col < marker[row].size(); ++col) {
      QColor want = marker[row][col] == '#' ? kBlack : band;
      int px = x + static_cast<int>(col), py = y + static_cast<int>(row);
      ASSERT_EQ(shot.pixelColor(px, py), want) << "marker pixel " << col << "," << row;
    }
  }
  // Nothing of it left of the column or past its last row.
  EXPECT_EQ(shot.pixelColor(x - 1, y + 1), band);
  EXPECT_EQ(shot.pixelColor(x, y + static_cast<int>(marker.size())), band);
}

struct Week {
  DayIndex first_day;
  DayIndex today;
  // RowColour by display row, as the table of day colours gives it.
  COLORREF bands[7];
  COLORREF letters[7];
};

constexpr COLORREF kGrey = 0x00DDDDDD, kPink = 0x009999FF, kBlue = 0x00FFCC99;
constexpr COLORREF kDarkRed = 0x00000099, kDarkBlue = 0x00990033;

const Week kWeeks[] = {
    // Monday first, today Wednesday (row 2).
    {0, 2, {kGrey, kGrey, kGrey, kGrey, kGrey, kBlue, kPink}, {0, 0, 0, 0, 0, kDarkBlue, kDarkRed}},
    // Sunday first, today Saturday (row 6).
    {6, 5, {kPink, kGrey, kGrey, kGrey, kGrey, kGrey, kBlue}, {kDarkRed, 0, 0, 0, 0, 0, kDarkBlue}},
};

TEST(GRIDPAINT_SUITE, BandsLinesCornersLettersAndTodayByFirstDayOfWeek) {
  grid_test::Start(S, 0, 0);
  grid_test::RunInDialog([&](HWND dialog) {
    ASSERT_EQ(grid_test::SetUpError(), 0u);
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * S, 268 * S));
    for (const Week& week : kWeeks) {
      SCOPED_TRACE(testing::Message() << "first day " << week.first_day);
      grid_test::SetWeek(week.first_day, week.today);
      for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(RowColour(r), week.bands[r]) << r;
        EXPECT_EQ(RowTextColour(r), week.letters[r]) << r;
      }
      InvalidateRect(dialog, nullptr, FALSE);
      GridMetrics m{};
      ComputeGridMetrics(&m);
      ASSERT_EQ(m.RowHeight, 34 * S);
      int divider = m.ThisWeekX;
      int right = m.Area.right;
      QColor background = DialogBackground(dialog);
      QImage shot = grid_test::Shot(dialog);
      ASSERT_GE(shot.width(), right);

      // The heading band keeps the dialog's colour; its divider and bottom line are drawn.
      EXPECT_EQ(shot.pixelColor(right - 3, m.FirstRowTop / 2), background);
      EXPECT_EQ(shot.pixelColor(divider, m.FirstRowTop - 3), kBlack);
      EXPECT_EQ(shot.pixelColor(right - 3, m.FirstRowTop - 1), kBlack);

      for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        int top = m.FirstRowTop + r * m.RowHeight;
        int bottom = top + m.RowHeight - 1;
        QColor band = Colour(week.bands[r]);
        QColor below = r == 6 ? background : Colour(week.bands[r + 1]);
        EXPECT_EQ(shot.pixelColor(right - 3, top), band);
        EXPECT_EQ(shot.pixelColor(right - 3, bottom - 1), band);
        EXPECT_EQ(shot.pixelColor(divider - 1, top + m.RowHeight / 2), band);
        // One pixel of line under RowHeight - 1 of colour, from WeeklyX on.
        EXPECT_EQ(shot.pixelColor(right - 1, bottom), kBlack);
        EXPECT_EQ(shot.pixelColor(m.WeeklyX, bottom), kBlack);
        EXPECT_EQ(shot.pixelColor(divider, top + 2), kBlack);
        EXPECT_EQ(shot.pixelColor(divider + 1, top + 2), band);
        // Left of WeeklyX the line's row belongs to the wedge of the band below (the last
        // row's corner is cut back to the dialog's colour).
        EXPECT_EQ(shot.pixelColor(m.WeeklyX - 1, bottom), below);
        EXPECT_EQ(shot.pixelColor(0, bottom), below);
        // The slanted line of this band over the wedge of the next, whose rows it shares: both
        // pictures end on the row line, as wide as the letter column.
        ASSERT_EQ(kLine.size(), kWedge.size());
        ASSERT_EQ(static_cast<int>(kLine[0].size()), m.WeeklyX);
        const int corner_top = bottom - static_cast<int>(kLine.size()) + 1;
        for (size_t y = 0; y < kLine.size(); ++y) {
          for (size_t x = 0; x < kLine[y].size(); ++x) {
            QColor want = kLine[y][x] == '#' ? kBlack : kWedge[y][x] == '#' ? below : band;
            ASSERT_EQ(shot.pixelColor(static_cast<int>(x), corner_top + static_cast<int>(y)), want)
                << "corner pixel " << x << "," << y;
          }
        }
        // And this band's own wedge reaching up into the band above.
        EXPECT_EQ(shot.pixelColor(0, top - 1), band);
        EXPECT_EQ(shot.pixelColor(m.WeeklyX - 1, top - 1), band);

        // The day letter: ink of the row's text colour between x 9 and the column.
        int letter_ink = 0, stray = 0, leftmost = m.WeeklyX;
        for (int y = top + 1; y < bottom - 8 * S; ++y) {
          for (int x = 7 * S; x < m.WeeklyX; ++x) {
            if (shot.pixelColor(x, y) != Colour(week.letters[r])) continue;
            ++letter_ink;
            leftmost = std::min(leftmost, x);
          }
          if (shot.pixelColor(8 * S, y) != band) ++stray;  // nothing left of x 9
        }
        EXPECT_GT(letter_ink, 4 * S);
        EXPECT_LE(leftmost, 9 * S + 2 * S);  // the letter starts at x 9 (at 96 DPI)
        bool today = (r + week.first_day) % 7 == week.today;
        if (!today) {
          EXPECT_EQ(stray, 0);
        }

        if (today) {
          ExpectMarker(shot, kToday, S, top + (m.RowHeight - 19 * S) / 2 - 6 * S, band);
        } else {
          EXPECT_EQ(shot.pixelColor(2, top + m.RowHeight / 2), band);
        }
      }
    }
  });
}

// With rows of 24 pixels or less (at 96 DPI) the marker is the short TOD.
TEST(GRIDPAINT_SUITE, ShortRowsGetTheShortMarker) {
  grid_test::Start(S, 0, 0);
  grid_test::RunInDialog([&](HWND dialog) {
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * S, 150 * S));
    GridMetrics m{};
    ComputeGridMetrics(&m);
    ASSERT_EQ(m.RowHeight, S == 1 ? 24 : 48);
    QImage shot = grid_test::Shot(dialog);
    // The rows are 24 pixels at 96 DPI at either scale: TOD, at its size for the DPI.
    ExpectMarker(shot, kTod, S, m.FirstRowTop + (24 * S - 11 * S) / 2 - 6 * S, Colour(kGrey));
  });
}

// The box of the pixels that are not the band's colour, in the part of today's band left of the
// day letters and above its slanted corner, where only the marker draws.
QRect MarkerInk(const QImage& shot, int top, int row_height, const QColor& band) {
  QRect ink;
  for (int y = top; y < top + row_height - 8 * S; ++y) {
    for (int x = 0; x < 9 * S; ++x) {
      if (shot.pixelColor(x, y) != band) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// Today's marker in the user's language: English keeps its picture; in another language the
// marker is the language's word, turned upwards as the picture is, wholly inside the picture's
// box, in tall rows and in short ones.
TEST(GRIDPAINT_SUITE, TheMarkerSpeaksTheUsersLanguageInsideThePicturesBox) {
  struct Case {
    const char* language;
    int height;  // of the visible area at 96 DPI
    int row_height;
    const std::vector<std::string>* picture;
  } cases[] = {
      {"en", 268, 34, &kToday}, {"de", 268, 34, &kToday}, {"fr", 268, 34, &kToday},
      {"en", 150, 24, &kTod},   {"de", 150, 24, &kTod},   {"fr", 150, 24, &kTod},
  };
  grid_test::Start(S, 0, 2);
  grid_test::RunInDialog([&](HWND dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.language << ", rows of " << c.row_height);
      setenv("LANGUAGE", c.language, 1);
      ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * S, c.height * S));
      InvalidateRect(dialog, nullptr, FALSE);
      GridMetrics m{};
      ComputeGridMetrics(&m);
      ASSERT_EQ(m.RowHeight, c.row_height * S);
      const QImage shot = grid_test::Shot(dialog);
      const int top = m.FirstRowTop + 2 * m.RowHeight;  // Wednesday
      const QColor band = Colour(kGrey);
      const std::vector<std::string>& picture = *c.picture;
      const QRect box(S, top + (m.RowHeight - static_cast<int>(picture.size())) / 2 - 6 * S,
                      static_cast<int>(picture[0].size()), static_cast<int>(picture.size()));
      if (std::string(c.language) == "en") {
        ExpectMarker(shot, picture, box.left(), box.top(), band);
        continue;
      }
      const QRect ink = MarkerInk(shot, top, m.RowHeight, band);
      ASSERT_TRUE(ink.isValid()) << "no marker";
      EXPECT_TRUE(box.contains(ink)) << "ink " << ink.x() << "," << ink.y() << " " << ink.width()
                                     << "x" << ink.height() << " outside the box " << box.x() << ","
                                     << box.y() << " " << box.width() << "x" << box.height();
      EXPECT_GT(ink.height(), ink.width()) << "not a column of text";
      EXPECT_GE(ink.height(), box.height() / 2) << "a speck, not a word";
      // Not the English picture: somewhere a pixel differs from it.
      int differ = 0;
      for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
          const bool black = picture[y][x] == '#';
          const bool ink_here = shot.pixelColor(box.left() + x, box.top() + y) != band;
          if (black != ink_here) ++differ;
        }
      }
      EXPECT_GT(differ, box.width()) << "the English picture";
    }
  });
  unsetenv("LANGUAGE");
}

// The bounding box of the pixels of the cell that are not its row colour.
QRect InkInside(const QImage& shot, const RECT& cell, const QColor& band) {
  QRect ink;
  for (int y = cell.top; y < cell.bottom; ++y) {
    for (int x = cell.left; x < cell.right; ++x) {
      if (shot.pixelColor(x, y) != band) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(GRIDPAINT_SUITE, ActiveCellsShowTheirTimeRightAlignedFivePixelsFromTheEdge) {
  grid_test::Start(S, 0, 4);
  // Tuesday (row 1): Weekly on at 7:30, ThisWeek off at 9:00.
  Settings.Weekly[1] = {1, 7 * 60 + 30};
  Settings.ThisWeek[1] = {0, 9 * 60};
  grid_test::RunInDialog([&](HWND dialog) {
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * S, 268 * S));
    int before = alvora::LiveGdiObjectCount();
    QImage shot = grid_test::Shot(dialog);
    // Every object the paints made was freed in them.
    EXPECT_EQ(alvora::LiveGdiObjectCount(), before);

    QColor band = Colour(kGrey);
    RECT on = grid_test::ControlRect(dialog, IDC_CELL_FIRST + 1);
    RECT off = grid_test::ControlRect(dialog, IDC_CELL_FIRST + 7 + 1);
    QRect ink = InkInside(shot, on, band);
    ASSERT_TRUE(ink.isValid()) << "no text in the active cell";
    EXPECT_LE(ink.right(), on.right - 6);  // the text's box ends 5 pixels inside the cell
    EXPECT_GE(ink.right(), on.right - 6 - 2 * S);
    EXPECT_GT(ink.width(), 10 * S);  // "7:30" in some form, not a speck
    int middle = (ink.top() + ink.bottom()) / 2;
    EXPECT_NEAR(middle, (on.top + on.bottom) / 2, 2 * S);
    EXPECT_FALSE(InkInside(shot, off, band).isValid()) << "an inactive slot's cell shows text";

    // Switching ThisWeek on shows its time there too.
    Settings.ThisWeek[1].Active = 1;
    InvalidateRect(GetDlgItem(dialog, IDC_CELL_FIRST + 8), nullptr, FALSE);
    QImage again = grid_test::Shot(dialog);
    QRect shown = InkInside(again, off, band);
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(shown.right(), off.right - 6);
  });
}

// The darkest pixel of the cell's text (the one least like the row's colour).
QColor DarkestInk(const QImage& shot, const RECT& cell, const QColor& band) {
  QColor darkest = band;
  for (int y = cell.top; y < cell.bottom; ++y) {
    for (int x = cell.left; x < cell.right; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.lightness() < darkest.lightness()) darkest = c;
    }
  }
  return darkest;
}

// Text is smoothed: its fullest pixel comes within a few steps of the colour it is drawn in.
bool NearlyThe(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// The master switch off greys the grid out: the cells are disabled and their times drawn in the
// disabled text colour, which still stands apart from every row's colour; on again, full contrast.
TEST(GRIDPAINT_SUITE, DisabledCellsShowTheirTimeGreyedOut) {
  grid_test::Start(S, 6, 4);
  for (int d = 0; d < 7; ++d) Settings.Weekly[d] = {1, 7 * 60 + 30};
  grid_test::RunInDialog([&](HWND dialog) {
    ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240 * S, 268 * S));
    const auto cells_enabled = [&](BOOL enabled) {
      for (int r = 0; r < 7; ++r) EnableWindow(GetDlgItem(dialog, IDC_CELL_FIRST + r), enabled);
    };
    cells_enabled(FALSE);
    QImage greyed = grid_test::Shot(dialog);
    cells_enabled(TRUE);
    QImage full = grid_test::Shot(dialog);
    // Sunday (pink), a weekday (grey) and Saturday (light blue), the week starting on Sunday.
    for (int r : {0, 3, 6}) {
      SCOPED_TRACE(r);
      const RECT cell = grid_test::ControlRect(dialog, IDC_CELL_FIRST + r);
      const QColor band = Colour(RowColour(r));
      const QColor grey = Colour(GreyedTimeColour(r));
      EXPECT_TRUE(NearlyThe(DarkestInk(full, cell, band), Colour(RowTextColour(r))))
          << DarkestInk(full, cell, band).name().toStdString();
      EXPECT_TRUE(NearlyThe(DarkestInk(greyed, cell, band), grey))
          << "not drawn in the disabled colour " << grey.name().toStdString() << ": "
          << DarkestInk(greyed, cell, band).name().toStdString();
      EXPECT_NE(grey, Colour(RowTextColour(r)));
      EXPECT_GE(ColourContrast(GreyedTimeColour(r), RowColour(r)), 3.0) << "greyed out of sight";
      EXPECT_LT(ColourContrast(GreyedTimeColour(r), RowColour(r)),
                ColourContrast(RowTextColour(r), RowColour(r)));
    }
  });
  // The desktop's own disabled text where it reads on the row.
  EXPECT_EQ(GreyedTimeColour(3), ColourContrast(GetSysColor(COLOR_GRAYTEXT), RowColour(3)) >= 3.0
                                     ? GetSysColor(COLOR_GRAYTEXT)
                                     : RGB(110, 110, 110));
}

TEST(GRIDPAINT_SUITE, BitmapsComeWithTheirSize) {
  grid_test::Start(S, 0, 0);
  struct Case {
    int number;
    LONG width, height;
  } cases[] = {{IDB_TODAY, 6, 19},
               {IDB_TOD, 6, 11},
               {IDB_CORNER_LINE, 32, 8},
               {IDB_CORNER_WEDGE, 32, 8},
               {999, 0, 0}};
  for (const Case& c : cases) {
    LONG width = -7, height = -7;
    HBITMAP bitmap = LoadBitmapSize(App.Instance, c.number, &width, &height);
    EXPECT_EQ(bitmap != nullptr, c.number != 999) << c.number;
    EXPECT_EQ(width, c.width) << c.number;
    EXPECT_EQ(height, c.height) << c.number;
    if (bitmap) {
      EXPECT_TRUE(DeleteObject(bitmap));
    }
  }
}

// DrawTimeCell by the item's action and state, on a context over an image.
TEST(GRIDPAINT_SUITE, TimeCellDrawsByActionAndState) {
  grid_test::Start(S, 0, 0);
  Settings.Weekly[3] = {1, 6 * 60 + 15};
  Settings.Weekly[4] = {0, 6 * 60 + 15};
  App.Dpi = 96 * S;
  const QRgb paper = qRgb(0xDD, 0xDD, 0xDD);
  struct Case {
    const char* what;
    int row;
    UINT action, state;
    bool text, focus;
  } cases[] = {
      {"select only", 3, ODA_SELECT, ODS_SELECTED, false, false},
      {"focus only", 3, ODA_FOCUS, ODS_FOCUS, false, true},
      {"focus lost", 3, ODA_FOCUS, 0, false, true},  // toggled: the rectangle is drawn again
      {"entire", 3, ODA_DRAWENTIRE, 0, true, false},
      {"entire with focus", 3, ODA_DRAWENTIRE, ODS_FOCUS, true, true},
      {"entire, slot off", 4, ODA_DRAWENTIRE, 0, false, false},
      {"entire, slot off, focus", 4, ODA_DRAWENTIRE | ODA_FOCUS, ODS_FOCUS, false, true},
      {"entire and focus", 3, ODA_DRAWENTIRE | ODA_FOCUS, ODS_FOCUS, true, true},
  };
  for (const Case& c : cases) {
    QImage image(120 * S, 20 * S, QImage::Format_RGB32);
    image.fill(paper);
    HDC dc = alvora::CreateDeviceContext(&image, 96 * S, QSize(240 * S, 320 * S));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = IDC_CELL_FIRST + c.row;
    item.itemAction = c.action;
    item.itemState = c.state;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 120 * S, 20 * S};
    DrawTimeCell(0, c.row, &item);
    alvora::DeleteDeviceContext(dc);
    bool edge = false, inside = false;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == paper) continue;
        bool on_edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
        (on_edge ? edge : inside) = true;
      }
    }
    EXPECT_EQ(inside, c.text) << c.what;
    EXPECT_EQ(edge, c.focus) << c.what;
  }
}

}  // namespace
