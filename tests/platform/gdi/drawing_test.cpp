// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing into a device context over an image, checked at computed pixels: fills, lines and
// rectangles by the platform's end-point rules, the grid's transparent pictures in the context's
// colours, the focus rectangle's toggling, text placement, icons and button frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QGuiApplication>
#include <QImage>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/gdi/pen.h"

namespace {

constexpr QRgb kPaper = 0xFF336699;  // the image's colour before drawing

// Text needs Qt's font database: one application for the whole test program, made on first use
// and destroyed when the tests end.
class Application : public ::testing::Environment {
 public:
  void TearDown() override {
    delete app;
    app = nullptr;
  }
  static QGuiApplication* app;
};
QGuiApplication* Application::app = nullptr;
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Application);

void EnsureApplication() {
  if (Application::app) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "gdi_drawing_test";
  static char* argv[] = {name, nullptr};
  Application::app = new QGuiApplication(argc, argv);
}

// An image of 40 x 40 and a context drawing on it; the context ends before the image is read.
class Canvas {
 public:
  explicit Canvas(int width = 40, int height = 40) : image(width, height, QImage::Format_ARGB32) {
    EnsureApplication();
    image.fill(kPaper);
    dc = alvora::CreateDeviceContext(&image, 96, QSize(240, 320));
  }
  ~Canvas() { Finish(); }
  const QImage& Finish() {
    if (dc) alvora::DeleteDeviceContext(dc);
    dc = nullptr;
    return image;
  }
  // A row of the image from x0 to x1 − 1: '.' the paper, '#' black, 'o' white, 'p' pink, '?'
  // anything else.
  std::string Row(int y, int x0, int x1) {
    Finish();
    std::string row;
    for (int x = x0; x < x1; ++x) {
      QRgb p = image.pixel(x, y);
      row += p == kPaper                ? '.'
             : p == qRgb(0, 0, 0)       ? '#'
             : p == qRgb(255, 255, 255) ? 'o'
             : p == qRgb(255, 153, 153) ? 'p'
                                        : '?';
    }
    return row;
  }
  QImage image;
  HDC dc = nullptr;
};

const QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

TEST(Drawing, FillRectCoversLeftToRightMinusOne) {
  Canvas canvas;
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  RECT r{2, 3, 6, 5};
  EXPECT_EQ(FillRect(canvas.dc, &r, brush), 1);
  DeleteObject(brush);
  EXPECT_EQ(canvas.Row(2, 0, 8), "........");
  EXPECT_EQ(canvas.Row(3, 0, 8), "..####..");
  EXPECT_EQ(canvas.Row(4, 0, 8), "..####..");
  EXPECT_EQ(canvas.Row(5, 0, 8), "........");
}

TEST(Drawing, FillRectTakesASystemColourIndexAsBrush) {
  Canvas canvas;
  RECT r{0, 0, 2, 2};
  EXPECT_EQ(FillRect(canvas.dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), 1);
  DWORD window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(canvas.Finish().pixel(1, 1),
            qRgb(GetRValue(window), GetGValue(window), GetBValue(window)));
}

TEST(Drawing, LinesStopBeforeTheirEndPoint) {
  Canvas canvas;
  POINT previous{-1, -1};
  EXPECT_TRUE(MoveToEx(canvas.dc, 2, 1, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
  EXPECT_TRUE(LineTo(canvas.dc, 7, 1));  // the stock black pen
  EXPECT_TRUE(LineTo(canvas.dc, 7, 4));  // on from where the last line ended
  EXPECT_TRUE(MoveToEx(canvas.dc, 0, 6, nullptr));
  HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, dotted);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));
  DeleteObject(dotted);  // still selected: it draws on
  EXPECT_TRUE(LineTo(canvas.dc, 8, 6));
  SelectObject(canvas.dc, GetStockObject(NULL_PEN));
  EXPECT_TRUE(MoveToEx(canvas.dc, 0, 8, nullptr));
  EXPECT_TRUE(LineTo(canvas.dc, 8, 8));
  EXPECT_EQ(canvas.Row(1, 0, 9), "..######.");  // x 7 starts the next line
  EXPECT_EQ(canvas.Row(3, 0, 9), ".......#.");
  EXPECT_EQ(canvas.Row(4, 0, 9), ".........");
  EXPECT_EQ(canvas.Row(6, 0, 9), "#.#.#.#..");
  EXPECT_EQ(canvas.Row(8, 0, 9), ".........");
}

TEST(Drawing, StraightLinesDrawnBackwardsLeaveOutTheirEndPointToo) {
  Canvas canvas;
  SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
  MoveToEx(canvas.dc, 7, 1, nullptr);
  EXPECT_TRUE(LineTo(canvas.dc, 2, 1));  // right to left: x 7 down to 3
  MoveToEx(canvas.dc, 1, 8, nullptr);
  EXPECT_TRUE(LineTo(canvas.dc, 1, 4));  // bottom to top: y 8 up to 5
  MoveToEx(canvas.dc, 4, 4, nullptr);
  EXPECT_TRUE(LineTo(canvas.dc, 4, 4));  // no length: nothing
  EXPECT_EQ(canvas.Row(1, 0, 9), "...#####.");
  for (int y = 2; y <= 9; ++y) {
    EXPECT_EQ(canvas.Row(y, 0, 5), y >= 5 && y <= 8 ? ".#..." : ".....") << "row " << y;
  }
}

TEST(Drawing, RectangleFillsItsWholeAreaWithAnOutlineAndOneLessWithout) {
  Canvas canvas;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  SelectObject(canvas.dc, pen);
  SelectObject(canvas.dc, brush);
  EXPECT_TRUE(Rectangle(canvas.dc, 1, 1, 5, 4));
  SelectObject(canvas.dc, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(canvas.dc, 1, 6, 5, 9));
  DeleteObject(pen);
  DeleteObject(brush);
  EXPECT_EQ(canvas.Row(1, 0, 6), ".oooo.");
  EXPECT_EQ(canvas.Row(2, 0, 6), ".o##o.");  // the brush inside the pen's outline
  EXPECT_EQ(canvas.Row(3, 0, 6), ".oooo.");
  EXPECT_EQ(canvas.Row(4, 0, 6), "......");
  EXPECT_EQ(canvas.Row(6, 0, 6), ".###..");
  EXPECT_EQ(canvas.Row(7, 0, 6), ".###..");
  EXPECT_EQ(canvas.Row(8, 0, 6), "......");
}

TEST(Drawing, PolygonFillsThePlayTriangle) {
  Canvas canvas;
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  POINT play[] = {{10, 20}, {20, 15}, {10, 10}};
  EXPECT_TRUE(Polygon(canvas.dc, play, 3));
  const QImage& image = canvas.Finish();
  EXPECT_EQ(image.pixel(12, 15), kBlack);
  EXPECT_EQ(image.pixel(9, 15), kPaper);
  EXPECT_EQ(image.pixel(19, 11), kPaper);  // outside the slanted edge
}

TEST(Drawing, MonochromePicturesTakeTheBackgroundColourAndLeaveWhiteUntouched) {
  Canvas canvas;
  HBITMAP wedge = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(133));
  ASSERT_NE(wedge, nullptr);
  SetBkColor(canvas.dc, RGB(255, 153, 153));
  SetTextColor(canvas.dc, RGB(0, 0, 153));
  EXPECT_TRUE(TransparentImage(canvas.dc, 0, 10, 32, 8, wedge, 0, 0, 32, 8, RGB(255, 255, 255)));
  // The same picture at twice its size.
  EXPECT_TRUE(TransparentImage(canvas.dc, 0, 20, 64, 16, wedge, 0, 0, 32, 8, 0xFFFFFF));
  DeleteObject(wedge);
  EXPECT_EQ(canvas.Row(10, 0, 8), "........");  // row 0 of the wedge: none
  EXPECT_EQ(canvas.Row(11, 0, 8), "p.......");  // row 1: column 0
  EXPECT_EQ(canvas.Row(13, 0, 8), "pppppp..");  // row 3: columns 0 to 5
  EXPECT_EQ(canvas.Row(17, 0, 34), std::string(32, 'p') + "..");
  EXPECT_EQ(canvas.Row(22, 0, 4), "pp..");  // row 1, doubled
  EXPECT_EQ(canvas.Row(23, 0, 4), "pp..");
}

// A picture made for twice the size drawn at 1.25 times (120 DPI): every column of the thin
// slanted line keeps some of it, in a shade between the background colour and the paper, where
// skipping source pixels would leave gaps in the line.
TEST(Drawing, APictureDrawnSmallerThanItsSourceKeepsItsThinStrokes) {
  Canvas canvas;
  HBITMAP line = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(232));
  ASSERT_NE(line, nullptr);
  SetBkColor(canvas.dc, RGB(0, 0, 0));
  EXPECT_TRUE(TransparentImage(canvas.dc, 0, 0, 40, 10, line, 0, 0, 64, 16, 0xFFFFFF));
  DeleteObject(line);
  const QImage& image = canvas.Finish();
  for (int x = 0; x < 40; ++x) {
    int darkest = 255;
    for (int y = 0; y < 10; ++y) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_LT(darkest, qGray(kPaper)) << "a gap in the line at column " << x;
  }
  EXPECT_EQ(image.pixel(39, 0), kPaper);  // the line's far end is low, its top right empty
}

TEST(Drawing, FocusRectangleDrawnTwiceIsGone) {
  Canvas canvas;
  RECT r{2, 2, 12, 9};
  EXPECT_TRUE(DrawFocusRect(canvas.dc, &r));
  QImage once = canvas.Finish().copy();
  int changed = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      bool on_edge =
          (x == 2 || x == 11 || y == 2 || y == 8) && x >= 2 && x <= 11 && y >= 2 && y <= 8;
      if (once.pixel(x, y) != kPaper) {
        ++changed;
        EXPECT_TRUE(on_edge) << x << "," << y;
        EXPECT_EQ(once.pixel(x, y), kPaper ^ 0x00FFFFFF);
      }
    }
  }
  EXPECT_GT(changed, 10);
  canvas.dc = alvora::CreateDeviceContext(&canvas.image, 96, QSize(240, 320));
  EXPECT_TRUE(DrawFocusRect(canvas.dc, &r));
  const QImage& twice = canvas.Finish();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(twice.pixel(x, y), kPaper) << x << "," << y;
  }
}

// The box holding every pixel that is not the paper; empty when there is none.
QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != kPaper) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(Drawing, TextIsPlacedByItsFlagsAndClippedToItsRectangle) {
  LOGFONTW description{};
  description.lfHeight = -16;
  description.lfWeight = FW_BOLD;
  HFONT font = CreateFontIndirectW(&description);

  RECT measure{0, 0, 0, 0};
  int height = 0;
  {
    Canvas canvas;
    SelectObject(canvas.dc, font);
    height = DrawTextW(canvas.dc, u"7:00", -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(height, 10);
    EXPECT_EQ(measure.bottom, height);
    EXPECT_GT(measure.right, 10);
    EXPECT_FALSE(Ink(canvas.Finish()).isValid());  // measuring draws nothing
  }
  {
    Canvas canvas(120, 40);
    SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT cell{10, 0, 110, 40};
    DrawTextW(canvas.dc, u"7:00", -1, &cell,
              DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    QRect ink = Ink(canvas.Finish());
    ASSERT_TRUE(ink.isValid());
    EXPECT_LE(ink.right(), 109);
    EXPECT_GE(ink.right(), 109 - 3);  // right-aligned against the cell's edge
    EXPECT_GE(ink.left(), 110 - measure.right - 1);
    int middle = (ink.top() + ink.bottom()) / 2;
    EXPECT_NEAR(middle, 20, 3);  // centred on the cell's height
  }
  {
    Canvas canvas(120, 40);
    SelectObject(canvas.dc, font);
    SetBkColor(canvas.dc, RGB(255, 255, 255));
    RECT narrow{5, 5, 15, 30};  // narrower than the text: clipped to it
    DrawTextW(canvas.dc, u"Wednesday", -1, &narrow, DT_SINGLELINE);
    QRect ink = Ink(canvas.Finish());
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.left(), 5);
    EXPECT_LE(ink.right(), 14);
    EXPECT_EQ(canvas.image.pixel(5, 5), kWhite);  // opaque: the background behind the text
  }
  DeleteObject(font);
}

TEST(Drawing, OpaqueTextOutFillsItsRectangle) {
  Canvas canvas;
  SetBkColor(canvas.dc, RGB(0, 0, 0));
  RECT item{0, 0, 30, 16};
  EXPECT_TRUE(ExtTextOutW(canvas.dc, 2, 1, ETO_OPAQUE | ETO_CLIPPED, &item, u"", 0, nullptr));
  EXPECT_EQ(canvas.Row(15, 0, 31), std::string(30, '#') + ".");
  int spacing[] = {1};
  HDC other = alvora::CreateDeviceContext(nullptr, 96, QSize());
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(ExtTextOutW(other, 0, 0, 0, nullptr, u"a", 1, spacing));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  alvora::DeleteDeviceContext(other);
}

// A font's escapement turns the text about its reference point: at 900 (90 degrees) it reads
// upwards inside the cell GetTextExtentPoint32W measured, turned; the same text unturned lies on
// its side of that point. DrawTextW does not take a turned font.
TEST(Drawing, TextTurnedByTheEscapementReadsUpwardsInsideItsTurnedCell) {
  struct Case {
    LONG height, escapement, orientation;
  } cases[] = {{-12, 900, 900}, {-24, 900, 900}, {-12, 900, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << ", orientation " << c.orientation);
    LOGFONTW description{};
    description.lfHeight = c.height;
    description.lfWeight = FW_BOLD;
    HFONT flat = CreateFontIndirectW(&description);
    description.lfEscapement = c.escapement;
    description.lfOrientation = c.orientation;
    HFONT turned = CreateFontIndirectW(&description);

    Canvas canvas(120, 120);
    SetBkMode(canvas.dc, TRANSPARENT);
    SelectObject(canvas.dc, flat);
    SIZE flat_size{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"HEUTE", 5, &flat_size));
    SelectObject(canvas.dc, turned);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"HEUTE", 5, &size));
    // Measured along its line, as the unturned font.
    EXPECT_EQ(size.cx, flat_size.cx);
    EXPECT_EQ(size.cy, flat_size.cy);
    EXPECT_GT(size.cx, size.cy);
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 20, 100, 0, nullptr, u"HEUTE", 5, nullptr));
    RECT r{0, 0, 120, 120};
    SetLastError(0);
    EXPECT_EQ(DrawTextW(canvas.dc, u"HEUTE", 5, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    QRect ink = Ink(canvas.Finish());
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.left(), 20);
    EXPECT_LT(ink.right(), 20 + size.cy);
    EXPECT_GE(ink.top(), 100 - size.cx);
    EXPECT_LT(ink.bottom(), 100);
    EXPECT_GT(ink.height(), 2 * ink.width());  // a column, not a line
    EXPECT_GT(ink.height(), size.cx * 3 / 4);  // the whole word, not a letter of it
    // Upwards: the word's first letter, H, is at the bottom. Its two stems are two runs of ink
    // across the column; the E above it has one long stem.
    const QImage& image = canvas.image;
    auto runs_across = [&](int y) {
      int runs = 0;
      bool in = false;
      for (int x = ink.left(); x <= ink.right(); ++x) {
        bool dark = qGray(image.pixel(x, y)) < 60;
        if (dark && !in) ++runs;
        in = dark;
      }
      return runs;
    };
    int bottom_full = 0;
    for (int y = ink.bottom(); y > ink.bottom() - size.cx / 10; --y) {
      if (runs_across(y) == 1 && qGray(image.pixel(ink.left() + ink.width() / 2, y)) < 60) {
        ++bottom_full;
      }
    }
    EXPECT_GT(bottom_full, 0) << "the H's first stem across the column at the bottom";
    DeleteObject(flat);
    DeleteObject(turned);
  }
}

TEST(Drawing, IconsAreDrawnOverTheBackground) {
  Canvas canvas;
  HICON bell = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(143), IMAGE_ICON, 16, 16, 0));
  EXPECT_TRUE(DrawIconEx(canvas.dc, 4, 4, bell, 0, 0, 0, nullptr, DI_NORMAL));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(DrawIconEx(canvas.dc, 4, 4, bell, 0, 0, 0, nullptr, DI_MASK));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  DestroyIcon(bell);
  QRect ink = Ink(canvas.Finish());
  EXPECT_EQ(canvas.image.pixel(4, 19), kPaper);  // the icon's transparent corner
  EXPECT_TRUE(QRect(4, 4, 16, 16).contains(ink));
  EXPECT_GT(ink.width(), 10);
}

TEST(Drawing, ButtonFramesRaisedAndPushed) {
  Canvas canvas;
  RECT up{0, 0, 10, 10}, down{20, 0, 30, 10};
  EXPECT_TRUE(DrawFrameControl(canvas.dc, &up, DFC_BUTTON, DFCS_BUTTONPUSH));
  EXPECT_TRUE(DrawFrameControl(canvas.dc, &down, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(DrawFrameControl(canvas.dc, &up, 1, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  const QImage& image = canvas.Finish();
  EXPECT_NE(image.pixel(0, 0), image.pixel(20, 0));  // light edge up, dark edge pushed
  EXPECT_EQ(image.pixel(0, 0), image.pixel(29, 9));
  EXPECT_EQ(image.pixel(10, 5), kPaper);  // nothing outside the rectangle
}

// The failures of the calls the grid paints with: each answers FALSE (0) and sets its error.
TEST(Drawing, RefusalsOfTheGridsCallsSetTheirError) {
  Canvas canvas;
  HBITMAP line = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(132));
  HBRUSH brush = CreateSolidBrush(0);
  RECT r{0, 0, 4, 4};
  HDC gone = alvora::CreateDeviceContext(nullptr, 96, QSize());
  alvora::DeleteDeviceContext(gone);
  struct Case {
    const char* what;
    std::function<long()> call;
    DWORD error;
  } cases[] = {
      {"TransparentImage, no bitmap",
       [&] { return TransparentImage(canvas.dc, 0, 0, 32, 8, brush, 0, 0, 32, 8, 0xFFFFFF); },
       ERROR_INVALID_HANDLE},
      {"TransparentImage, no size",
       [&] { return TransparentImage(canvas.dc, 0, 0, 0, 8, line, 0, 0, 32, 8, 0xFFFFFF); },
       ERROR_INVALID_PARAMETER},
      {"TransparentImage, gone context",
       [&] { return TransparentImage(gone, 0, 0, 32, 8, line, 0, 0, 32, 8, 0xFFFFFF); },
       ERROR_INVALID_HANDLE},
      {"DrawTextW, no rectangle", [&] { return DrawTextW(canvas.dc, u"M", 1, nullptr, 0); },
       ERROR_INVALID_PARAMETER},
      {"DrawFocusRect, no rectangle", [&] { return DrawFocusRect(canvas.dc, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"FillRect, not a brush",
       [&] { return FillRect(canvas.dc, &r, reinterpret_cast<HBRUSH>(line)); },
       ERROR_INVALID_HANDLE},
      {"MoveToEx, gone context", [&] { return MoveToEx(gone, 0, 0, nullptr); },
       ERROR_INVALID_HANDLE},
      {"GetDeviceCaps, gone context", [&] { return GetDeviceCaps(gone, LOGPIXELSY); },
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  DeleteObject(line);
  DeleteObject(brush);
  EXPECT_EQ(canvas.Row(0, 0, 4), "....");  // nothing was drawn
}

// What a paint made and did not free stays in the table for the life of the process; the count
// lets a test see it.
TEST(DeviceContexts, LiveObjectCountFollowsWhatIsMadeAndFreed) {
  EnsureApplication();
  int before = alvora::LiveGdiObjectCount();
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(132));
  HDC dc = alvora::CreateDeviceContext(nullptr, 96, QSize());
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before + 3);
  GetStockObject(GRAY_BRUSH);  // stock objects are not counted
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before + 3);
  DeleteObject(brush);
  DeleteObject(bitmap);
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before + 1);
  alvora::DeleteDeviceContext(dc);
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before);
}

TEST(DeviceContexts, StateAndErrors) {
  EnsureApplication();
  HDC dc = alvora::CreateDeviceContext(nullptr, 192, QSize(480, 640));
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 192);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 192);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 480);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 640);
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(SetTextColor(dc, 0x009C5900), 0u);
  EXPECT_EQ(SetTextColor(dc, 0), 0x009C5900u);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // The context starts with the GUI font in its own pixels: at 192 DPI twice the height it has at
  // 96 DPI, so text drawn with what the context holds (a dialog's painted title) keeps its size;
  // like a stock object it is never freed.
  HGDIOBJ starting_font = GetCurrentObject(dc, OBJ_FONT);
  LOGFONTW starting{};
  ASSERT_EQ(GetObjectW(starting_font, sizeof starting, &starting),
            static_cast<int>(sizeof starting));
  EXPECT_EQ(starting.lfHeight, -24);
  HDC at_96 = alvora::CreateDeviceContext(nullptr, 96, QSize(240, 320));
  EXPECT_EQ(GetCurrentObject(at_96, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
  alvora::DeleteDeviceContext(at_96);
  EXPECT_TRUE(DeleteObject(starting_font));
  EXPECT_EQ(GetObjectW(starting_font, sizeof starting, &starting),
            static_cast<int>(sizeof starting));
  LOGFONTW description{};
  description.lfHeight = -12;
  HFONT font = CreateFontIndirectW(&description);
  EXPECT_EQ(SelectObject(dc, font), starting_font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  // Drawing without a device succeeds and changes nothing.
  RECT r{0, 0, 5, 5};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_GT(DrawTextW(dc, u"x", 1, &r, 0), 0);

  HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(130));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(DeleteObject(dc));  // a context is not freed as an object
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(alvora::DeleteDeviceContext(dc));
  EXPECT_FALSE(alvora::DeleteDeviceContext(dc));

  struct Call {
    const char* what;
    bool failed;
  } calls[] = {
      {"GetDeviceCaps", GetDeviceCaps(dc, LOGPIXELSY) == 0},
      {"SetTextColor", SetTextColor(dc, 0) == CLR_INVALID},
      {"GetBkColor", GetBkColor(dc) == CLR_INVALID},
      {"SelectObject", SelectObject(dc, font) == nullptr},
      {"FillRect", FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) == 0},
      {"LineTo", !LineTo(dc, 1, 1)},
      {"DrawTextW", DrawTextW(dc, u"x", 1, &r, 0) == 0},
  };
  for (const Call& call : calls) EXPECT_TRUE(call.failed) << call.what;
  DeleteObject(font);
  DeleteObject(bitmap);
}

}  // namespace
