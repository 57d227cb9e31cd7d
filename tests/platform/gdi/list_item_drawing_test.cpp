// SPDX-License-Identifier: GPL-3.0-or-later
// What an owner-drawn list item is drawn with: opaque text clipped to the item, in the desktop's
// selection colours.
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"

namespace {

// Draws long text through a device context onto a QImage and inspects the pixels, then checks that
// system colours come from the Qt palette. This paper colour fills the image beforehand, so
// untouched pixels can be told from the item's background and from glyphs. Both tests call
// Application first, because fonts and palettes need a running QGuiApplication.
constexpr QRgb kPaper = 0xFF336699;

// The static initialiser runs on the first call and later calls return the same object. argc and
// argv are static because Qt refers to them for as long as the application lives.
QGuiApplication* Application() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "gdi_list_item_test";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

// The columns and rows that hold anything but the paper and the background.
QRect Ink(const QImage& image, QRgb background) {
  // Starts as a null rectangle and stays invalid if no ink is found, which the caller checks
  // before using its edges.
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p != kPaper && p != background) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(ListItemDrawing, OpaqueClippedTextFillsTheItemAndStaysInsideIt) {
  Application();
  LOGFONTW description{};
  description.lfHeight = -14;
  HFONT font = CreateFontIndirectW(&description);
  // Covers columns 0 to 39 and rows 4 to 19, as right and bottom are exclusive.
  const RECT item{0, 4, 40, 20};
  const QRgb background = qRgb(0, 0, 0x80);
  struct Case {
    UINT options;
    bool fills_item;
    bool stays_inside;
  } cases[] = {
      {ETO_OPAQUE | ETO_CLIPPED, true, true},
      {ETO_CLIPPED, false, true},
      {0, false, false},
  };
  for (const Case& c : cases) {
    QImage image(80, 30, QImage::Format_ARGB32);
    image.fill(kPaper);
    HDC dc = alvora::CreateDeviceContext(&image, 96, QSize(240, 320));
    SelectObject(dc, font);
    // Keeps the glyphs from painting their own background, so background pixels can come only from
    // ETO_OPAQUE.
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(0, 0, 0x80));
    SetTextColor(dc, RGB(255, 255, 255));
    // A name too long for the item, as a long file name in a narrow list.
    EXPECT_TRUE(ExtTextOutW(dc, 30, item.top + 1, c.options, &item, u"WWWWWW", 6, nullptr));
    alvora::DeleteDeviceContext(dc);
    EXPECT_EQ(image.pixel(0, item.top) == background, c.fills_item) << c.options;
    EXPECT_EQ(image.pixel(39, 19) == background, c.fills_item) << c.options;
    EXPECT_EQ(image.pixel(40, 19), kPaper) << c.options;  // right and bottom are outside
    EXPECT_EQ(image.pixel(0, 20), kPaper) << c.options;
    const QRect ink = Ink(image, background);
    ASSERT_TRUE(ink.isValid()) << c.options;
    EXPECT_GE(ink.left(), 30) << c.options;
    // QRect::right() is the last column inside, so 39 still fits. Starting at column 30, the text
    // has 10 columns before the edge and overruns them unless clipped.
    EXPECT_EQ(ink.right() <= 39, c.stays_inside) << c.options;
  }
  // The font was selected into each context in turn, so it goes after the last one is deleted.
  DeleteObject(font);
}

TEST(ListItemDrawing, SystemColoursFollowTheDesktopsPalette) {
  Application();
  QPalette palette = QGuiApplication::palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x12, 0x34, 0x56));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0xFE, 0xDC, 0xBA));
  palette.setColor(QPalette::Active, QPalette::Base, QColor(0x20, 0x20, 0x20));  // a dark scheme
  QGuiApplication::setPalette(palette);
  // RGB keeps red in the low byte, giving 0x563412, while QRgb would hold 0x123456; three
  // different bytes expose a mix-up.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHTTEXT), RGB(0xFE, 0xDC, 0xBA));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0x20, 0x20, 0x20));
  // An unknown index gives 0, the same value as black.
  EXPECT_EQ(GetSysColor(9999), 0u);
}

}  // namespace
