// SPDX-License-Identifier: GPL-3.0-or-later
// Brushes, pens, fonts and stock objects: what GetObjectW gives back, what Qt gets, and that
// stock objects survive DeleteObject.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/object.h"
#include "platform/gdi/pen.h"

namespace {

// Makes each kind of drawing object, reads its description back with GetObjectW and compares the
// Qt object it maps to. The tests do not depend on one another, and each frees what it creates;
// stock objects are shared by the whole process and must stay usable after DeleteObject. Before a
// call that should fail, the last error is set to this marker, so the error read afterwards must
// come from that call.
constexpr DWORD kSentinel = 0xDEADBEEF;

TEST(DrawingObjects, BrushesKeepTheirColour) {
  // Red sits in the lowest byte: 0xAB9999FF is stored as 0x009999FF, which is red 255, green 153
  // and blue 153.
  HBRUSH brush = CreateSolidBrush(0xAB9999FF);  // the top byte is not part of the colour
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
  LOGBRUSH info;
  // Filled with a pattern so that a field GetObjectW leaves unwritten cannot pass for zero, as
  // lbHatch otherwise could.
  std::memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(GetObjectW(brush, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(info.lbColor, 0x009999FFu);
  EXPECT_EQ(info.lbHatch, 0u);
  EXPECT_EQ(alvora::BrushColour(brush), QColor(255, 153, 153));
  EXPECT_TRUE(DeleteObject(brush));
  // A freed handle gives an invalid colour, not the old one.
  EXPECT_FALSE(alvora::BrushColour(brush).isValid());
}

TEST(DrawingObjects, PensOfEachStyle) {
  // The first two fields go to CreatePen, the last two are expected from Qt. A width of 0 is kept
  // in the description but drawn as 1 pixel.
  struct Case {
    int style, width;
    Qt::PenStyle qt_style;
    int qt_width;
  } cases[] = {{PS_SOLID, 2, Qt::SolidLine, 2},
               {PS_SOLID, 0, Qt::SolidLine, 1},
               {PS_DASH, 1, Qt::DashLine, 1},
               {PS_DOT, 1, Qt::DotLine, 1},
               {PS_NULL, 1, Qt::NoPen, 1}};
  for (const Case& c : cases) {
    HPEN pen = CreatePen(c.style, c.width, RGB(1, 2, 3));
    ASSERT_NE(pen, nullptr) << c.style;
    LOGPEN info{};
    ASSERT_EQ(GetObjectW(pen, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.lopnStyle, static_cast<UINT>(c.style));
    EXPECT_EQ(info.lopnWidth.x, c.width);
    EXPECT_EQ(info.lopnColor, RGB(1, 2, 3));
    QPen qt = alvora::PenToQPen(pen);
    EXPECT_EQ(qt.style(), c.qt_style) << c.style;
    // A pen that draws nothing has no meaningful width or colour.
    if (c.qt_style != Qt::NoPen) {
      EXPECT_EQ(qt.width(), c.qt_width);
      EXPECT_EQ(qt.color(), QColor(1, 2, 3));
    }
    DeleteObject(pen);
  }
  // An unsupported style and a negative width are both refused with the same error.
  for (auto [style, width] : {std::pair{3, 1}, std::pair{PS_SOLID, -1}}) {
    SetLastError(kSentinel);
    EXPECT_EQ(CreatePen(style, width, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(DrawingObjects, FontsGiveTheirDescriptionBackAndMapToQt) {
  // Five 4-byte numbers, eight single bytes and 32 two-byte characters: 20 + 8 + 64 = 92.
  static_assert(sizeof(LOGFONTW) == 92, "the dialogs read and write 92 bytes");
  LOGFONTW want{};
  // A negative height asks for the character height in pixels, so -24 becomes a Qt pixel size of
  // 24.
  want.lfHeight = -24;
  want.lfWeight = FW_BOLD;
  want.lfUnderline = 1;
  std::u16string face = u"DejaVu Sans";
  // copy writes no terminator; the zeroed structure supplies it.
  face.copy(want.lfFaceName, face.size());
  HFONT font = CreateFontIndirectW(&want);
  ASSERT_NE(font, nullptr);
  // Without a buffer, the call answers with the size it needs.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), 92);
  LOGFONTW got;
  std::memset(&got, 0xA5, sizeof got);
  SetLastError(kSentinel);
  // One byte too few is refused outright; a font description is not cut to fit.
  EXPECT_EQ(GetObjectW(font, 91, &got), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(GetObjectW(font, sizeof got, &got), 92);
  // Comparing all 92 bytes also covers the unused end of the face name, which is zero in want.
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

  QFont qt = alvora::FontToQFont(font);
  EXPECT_EQ(qt.pixelSize(), 24);
  EXPECT_EQ(qt.weight(), QFont::Bold);
  EXPECT_TRUE(qt.underline());
  EXPECT_FALSE(qt.italic());
  EXPECT_EQ(qt.family(), QString("DejaVu Sans"));
  DeleteObject(font);

  // All zero but height and weight, as the program builds its headings: the default face.
  LOGFONTW heading{};
  heading.lfHeight = -12;
  HFONT plain = CreateFontIndirectW(&heading);
  QFont mapped = alvora::FontToQFont(plain);
  EXPECT_EQ(mapped.pixelSize(), 12);
  // The weight was left at 0, which maps to the normal weight.
  EXPECT_EQ(mapped.weight(), QFont::Normal);
  EXPECT_EQ(mapped.family(), QFont().family());
  DeleteObject(plain);

  SetLastError(kSentinel);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DrawingObjects, StockObjectsAreSharedAndOutliveDeleteObject) {
  struct Case {
    int which;
    DWORD type;
  } cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {BLACK_BRUSH, OBJ_BRUSH},    {NULL_BRUSH, OBJ_BRUSH},
               {WHITE_PEN, OBJ_PEN},     {BLACK_PEN, OBJ_PEN},        {NULL_PEN, OBJ_PEN},
               {SYSTEM_FONT, OBJ_FONT},  {DEFAULT_GUI_FONT, OBJ_FONT}};
  for (const Case& c : cases) {
    HGDIOBJ stock = GetStockObject(c.which);
    ASSERT_NE(stock, nullptr) << c.which;
    // Asking again gives the same handle, not a new object.
    EXPECT_EQ(GetStockObject(c.which), stock);
    EXPECT_EQ(GetObjectType(stock), c.type);
    // Deleting reports success yet frees nothing, so callers can treat stock and created objects
    // alike.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetObjectType(stock), c.type) << "deleted stock object " << c.which;
  }
  EXPECT_EQ(alvora::BrushColour(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
            QColor(255, 255, 255));
  // The null brush paints nothing and therefore has no valid colour.
  EXPECT_FALSE(alvora::BrushColour(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))).isValid());
  EXPECT_EQ(alvora::PenToQPen(static_cast<HPEN>(GetStockObject(BLACK_PEN))).color(),
            QColor(0, 0, 0));
  // Numbers below, between and above the accepted indices give null, not some default object.
  for (int which : {-1, 9, 18}) {
    SetLastError(kSentinel);
    EXPECT_EQ(GetStockObject(which), nullptr) << which;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
