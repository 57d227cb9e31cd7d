// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/grid_paint.h"

#include <string_view>

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/gdi/rect.h"
#include "platform/window/paint.h"
#include "res/resource.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/main/grid_layout.h"
#include "ui/main/grid_names.h"
#include "ui/main/time_text.h"

namespace {

constexpr COLORREF kSundayColour = 0x009999FF;
constexpr COLORREF kSundayText = 0x00000099;
constexpr COLORREF kSaturdayColour = 0x00FFCC99;
constexpr COLORREF kSaturdayText = 0x00990033;
constexpr COLORREF kWeekdayColour = 0x00DDDDDD;
constexpr COLORREF kWeekdayText = 0x00000000;

// Every bitmap of the grid is black on white; white is left out.
constexpr COLORREF kTransparent = 0x00FFFFFF;

constexpr UINT kTextFlags = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER;

DayIndex DayOfRow(int row) {
  return (row + App.FirstDayOfWeek) % 7;
}

LONG Scaled(LONG value) {
  return value * App.Dpi / 96;
}

// A bitmap as the grid draws it: at 96 DPI the resource itself, above it the resource drawn for
// twice the size, scaled to the DPI, so that the picture keeps its size and stays sharp.
struct Picture {
  HBITMAP bitmap;
  LONG width;  // as drawn
  LONG height;
  LONG source_width;
  LONG source_height;
};

Picture LoadPicture(int number) {
  Picture picture{};
  const bool doubled = App.Dpi > 96;
  picture.bitmap = LoadBitmapSize(App.Instance, doubled ? number + IDB_DOUBLE : number,
                                  &picture.source_width, &picture.source_height);
  picture.width = doubled ? picture.source_width * App.Dpi / 192 : picture.source_width;
  picture.height = doubled ? picture.source_height * App.Dpi / 192 : picture.source_height;
  return picture;
}

// Whole: its black pixels take the background colour set just before.
void DrawPicture(HDC dc, const Picture& picture, int x, int y) {
  TransparentImage(dc, x, y, picture.width, picture.height, picture.bitmap, 0, 0,
                   picture.source_width, picture.source_height, kTransparent);
}

// The word of today's marker in the user's language, in its buffer; false where it is the word
// the marker picture spells (English), or there is none: the picture then shows.
constexpr int kMarkerUnits = 16;
bool MarkerWord(WCHAR (&word)[kMarkerUnits]) {
  if (LoadStringW(App.Instance, IDS_TODAY_MARKER, word, kMarkerUnits) <= 0) return false;
  return std::u16string_view(word) != u"TODAY";
}

// The word turned to read upwards, as the picture does, inside the picture's box: the largest
// bold font whose cell fits across the box and whose line fits along it, centred both ways. In
// the text colour, over the band.
void DrawTurnedWord(HDC dc, const WCHAR* word, const RECT& box) {
  const int units = static_cast<int>(std::u16string_view(word).size());
  const LONG across = box.right - box.left;
  const LONG along = box.bottom - box.top;
  LOGFONTW description{};
  description.lfWeight = FW_BOLD;
  description.lfEscapement = 900;
  description.lfOrientation = 900;
  const int kept_mode = SetBkMode(dc, TRANSPARENT);
  for (LONG height = across; height > 0; --height) {
    description.lfHeight = -height;
    HFONT font = CreateFontIndirectW(&description);
    HGDIOBJ old_font = SelectObject(dc, font);
    SIZE size{};
    const bool fits =
        GetTextExtentPoint32W(dc, word, units, &size) && size.cx <= along && size.cy <= across;
    if (fits) {
      // Turned about its top left: the cell lies right of x and above y.
      ExtTextOutW(dc, box.left + (across - size.cy) / 2, box.bottom - (along - size.cx) / 2, 0,
                  nullptr, word, static_cast<UINT>(units), nullptr);
    }
    SelectObject(dc, old_font);
    DeleteObject(font);
    if (fits) break;
  }
  SetBkMode(dc, kept_mode);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

COLORREF RowColour(int row) {
  switch (DayOfRow(row)) {
    case 6:
      return kSundayColour;
    case 5:
      return kSaturdayColour;
    default:
      return kWeekdayColour;
  }
}

COLORREF RowTextColour(int row) {
  switch (DayOfRow(row)) {
    case 6:
      return kSundayText;
    case 5:
      return kSaturdayText;
    default:
      return kWeekdayText;
  }
}

void CreateRowBrushes() {
  for (int r = 0; r < 7; ++r) App.RowBrushes[r] = CreateSolidBrush(RowColour(r));
}

HBITMAP LoadBitmapSize(HINSTANCE module, int number, LONG* width, LONG* height) {
  *width = 0;
  *height = 0;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(number));
  BITMAP description{};
  if (bitmap && GetObjectW(bitmap, sizeof description, &description)) {
    *width = description.bmWidth;
    *height = description.bmHeight;
  }
  return bitmap;
}

void PaintGrid() {
  GridMetrics m{};
  ComputeGridMetrics(&m);
  // The divider stands where the layout put the ThisWeek column; the row lines start at
  // WeeklyX, where the slanted corner lines end.
  LONG divider_x = m.ThisWeekX;

  PAINTSTRUCT ps;
  HDC dc = BeginPaint(App.MainWindow, &ps);
  COLORREF kept_background = GetBkColor(dc);
  COLORREF kept_text = GetTextColor(dc);

  LOGFONTW description{};
  description.lfHeight = -(12 * App.Dpi / 72);
  description.lfWeight = FW_BOLD;
  HFONT day_font = CreateFontIndirectW(&description);
  HGDIOBJ old_font = SelectObject(dc, day_font);

  Picture wedge = LoadPicture(IDB_CORNER_WEDGE);
  Picture slant = LoadPicture(IDB_CORNER_LINE);
  // The tall marker needs rows of more than 24 pixels at 96 DPI, and as much at any other.
  Picture marker = LoadPicture(m.RowHeight > Scaled(24) ? IDB_TODAY : IDB_TOD);
  WCHAR marker_word[kMarkerUnits] = {};
  const bool word_marker = MarkerWord(marker_word);

  // Band -1 is the heading band; band 7 lies below the last row and only cuts its corner back.
  for (int i = -1; i <= 7; ++i) {
    LONG top = m.FirstRowTop + i * m.RowHeight;
    LONG bottom = top + m.RowHeight - 1;
    if (i >= 0) {
      // The band's colour reaches up into the band above, under that band's slanted line.
      SetBkColor(dc, i == 7 ? kept_background : RowColour(i));
      DrawPicture(dc, wedge, m.Area.left, top - wedge.height);
      if (i == 7) break;
      RECT band{m.Area.left, top, m.Area.right, bottom};
      FillRect(dc, &band, App.RowBrushes[i]);
      SetTextColor(dc, RowTextColour(i));
      RECT letter{Scaled(9), top - Scaled(1), m.Area.right, bottom - Scaled(5)};
      DrawTextW(dc, App.DayInitials[i], -1, &letter, kTextFlags);
    }
    Line(dc, divider_x, top, divider_x, bottom);
    SetBkColor(dc, kept_text);
    // Its last row, which is empty, on the row line.
    DrawPicture(dc, slant, m.Area.left, bottom - (slant.height - 1));
    if (i >= 0 && DayOfRow(i) == App.Today) {
      const LONG x = m.Area.left + Scaled(1);
      const LONG y = top + (m.RowHeight - marker.height) / 2 - Scaled(6);
      if (word_marker) {
        SetTextColor(dc, kept_text);
        DrawTurnedWord(dc, marker_word, RECT{x, y, x + marker.width, y + marker.height});
      } else {
        DrawPicture(dc, marker, x, y);
      }
    }
    Line(dc, m.WeeklyX, bottom, m.Area.right, bottom);
  }

  DeleteObject(wedge.bitmap);
  DeleteObject(slant.bitmap);
  DeleteObject(marker.bitmap);
  SelectObject(dc, old_font);
  DeleteObject(day_font);
  EndPaint(App.MainWindow, &ps);
}

// The desktop's disabled text, as every disabled control shows it. The rows keep their colours
// whatever the palette, and a light palette's grey nearly vanishes on the light rows: there the
// row's text colour mixed with the row's colour takes its place, as light as still reads.
COLORREF GreyedTimeColour(int row) {
  constexpr double kStandsApart = 3.0;
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF band = RowColour(row);
  if (ColourContrast(grey, band) >= kStandsApart) return grey;
  // From halfway between the row's text and its colour towards the text, until it stands apart.
  const COLORREF text = RowTextColour(row);
  COLORREF mixed = text;
  for (int share = 8; share > 0; --share) {
    auto mix = [share](int t, int b) { return static_cast<BYTE>(t + (b - t) * share / 16); };
    mixed = RGB(mix(GetRValue(text), GetRValue(band)), mix(GetGValue(text), GetGValue(band)),
                mix(GetBValue(text), GetBValue(band)));
    if (ColourContrast(mixed, band) >= kStandsApart) break;
  }
  return mixed;
}

void DrawTimeCell(int column, int row, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  if (item->itemAction == ODA_FOCUS) {
    DrawFocusRect(dc, &item->rcItem);
    return;
  }
  if (!(item->itemAction & ODA_DRAWENTIRE)) return;
  NameTimeCell(column, row);  // what a screen reader says is what the cell shows
  DayIndex day = DayOfRow(row);
  const AlarmSlot& slot = column == 0 ? Settings.Weekly[day] : Settings.ThisWeek[day];
  if (slot.Active) {
    WCHAR text[TIME_TEXT_UNITS];
    FormatSlotTime(column, day, text);
    SetBkColor(dc, RowColour(row));
    SetTextColor(dc, (item->itemState & ODS_DISABLED) ? GreyedTimeColour(row) : RowTextColour(row));
    RECT inside = item->rcItem;
    InflateRect(&inside, -1, -1);
    inside.right -= 4;
    DrawTextW(dc, text, -1, &inside, kTextFlags | DT_RIGHT);
  }
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &item->rcItem);
}
