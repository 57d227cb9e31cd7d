// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's pictures pixel for pixel, the logo, and the two icon groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "tests/res/resource_lookup.h"

namespace {

// Checks the program's embedded bitmaps and icons from two sides: the raw resource bytes, read at
// fixed header offsets, and the pictures obtained by loading them and converting them to a QImage.
// Expected bitmap pixels are written as text, '#' for black and '.' for white, so a mismatch
// prints as a readable row. The tests share no state and are tied together only by resource
// numbers, a double-size bitmap having its small one's number plus 100.
std::vector<std::string> Rows(const char* spaced) {
  std::vector<std::string> rows;
  std::string row;
  for (const char* p = spaced;; ++p) {
    // The terminator ends a row just as a space does, and is tested for return only after the
    // push, so the last row is kept. Empty rows are dropped, so doubled spaces add nothing: "##
    // .." gives two rows.
    if (*p == ' ' || *p == 0) {
      if (!row.empty()) rows.push_back(row);
      row.clear();
      if (*p == 0) return rows;
    } else {
      row += *p;
    }
  }
}

// Rows of 32 with the black columns first to last of each row (-1: none).
std::vector<std::string> Spans(const std::vector<std::pair<int, int>>& spans) {
  std::vector<std::string> rows;
  for (auto [first, last] : spans) {
    std::string row(32, '.');
    // A first of -1 fails x >= 0 at once and leaves the row all dots, while {3, 5} blackens
    // columns 3, 4 and 5. Nothing checks last against the row's length, so it must stay below 32.
    for (int x = first; x >= 0 && x <= last; ++x) row[x] = '#';
    rows.push_back(row);
  }
  return rows;
}

TEST(GridPictures, MatchTheirPixelTables) {
  struct Case {
    WORD number;
    std::vector<std::string> rows;
  } cases[] = {
      {130, Rows("###... ...### ###... ...... .##### #..#.. .##### ...... .####. #....# ###### "
                 "...... .####. #....# .####. ...... #..... ###### #.....")},
      {131, Rows(".####. #....# ###### ...... .####. #....# .####. ...... #..... ###### #.....")},
      {132, Spans({{0, 0}, {1, 2}, {3, 5}, {6, 9}, {10, 15}, {16, 22}, {23, 31}, {-1, -1}})},
      {133, Spans({{-1, -1}, {0, 0}, {0, 2}, {0, 5}, {0, 9}, {0, 15}, {0, 22}, {0, 31}})},
  };
  HMODULE self = GetModuleHandleW(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE("bitmap " + std::to_string(c.number));
    HBITMAP bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(c.number));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, static_cast<LONG>(c.rows[0].size()));
    EXPECT_EQ(info.bmHeight, static_cast<LONG>(c.rows.size()));
    EXPECT_EQ(info.bmBitsPixel, 1);
    QImage image = alvora::BitmapToImage(bitmap);
    // Fatal on a mismatch, because the loop below indexes c.rows by the image's y.
    ASSERT_EQ(image.height(), static_cast<int>(c.rows.size()));
    for (int y = 0; y < image.height(); ++y) {
      std::string row;
      for (int x = 0; x < image.width(); ++x) {
        QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
        // Any colour other than pure black or white becomes '?', which no expected row contains,
        // so a stray shade fails the comparison.
        row += pixel == 0 ? '#' : pixel == 0xFFFFFF ? '.' : '?';
      }
      EXPECT_EQ(row, c.rows[y]) << "row " << y;
    }
    EXPECT_TRUE(DeleteObject(bitmap));

    // In the resource itself, 1 bit per pixel with colour 0 white and colour 1 black.
    ResourceBytes dib = FindBytes(MAKEINTRESOURCEW(c.number), RT_BITMAP);
    // A 40-byte header and two 4-byte palette entries make 48, the least that the reads below
    // need.
    ASSERT_GE(dib.size, 48u);
    EXPECT_EQ(WordAt(dib.data + 14), 1);
    EXPECT_EQ(DwordAt(dib.data + 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(DwordAt(dib.data + 44) & 0xFFFFFF, 0u);
  }
}

// Above 96 DPI each picture is drawn from one made for twice its size, in its kind of colours.
TEST(DoubleSizePictures, AreTwiceTheirPictureInTheSameColours) {
  HMODULE self = GetModuleHandleW(nullptr);
  for (WORD number : {130, 131, 132, 133, 134}) {
    SCOPED_TRACE("bitmap " + std::to_string(number));
    ResourceBytes small = FindBytes(MAKEINTRESOURCEW(number), RT_BITMAP);
    ResourceBytes large = FindBytes(MAKEINTRESOURCEW(number + 100), RT_BITMAP);
    ASSERT_GE(large.size, 40u);
    // Offsets 4, 8 and 14 of the header hold width, height and bits per pixel. Bitmap 132 is 32 by
    // 8, so 232 has to be 64 by 16.
    EXPECT_EQ(DwordAt(large.data + 4), 2 * DwordAt(small.data + 4));
    EXPECT_EQ(DwordAt(large.data + 8), 2 * DwordAt(small.data + 8));
    EXPECT_EQ(WordAt(large.data + 14), WordAt(small.data + 14));
  }
  // The double-size corner line and its wedge share no pixel and fill the last row together,
  // as the small ones do.
  HBITMAP line_bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(232));
  HBITMAP wedge_bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(233));
  const QImage line = alvora::BitmapToImage(line_bitmap);
  const QImage wedge = alvora::BitmapToImage(wedge_bitmap);
  DeleteObject(line_bitmap);
  DeleteObject(wedge_bitmap);
  ASSERT_EQ(line.size(), QSize(64, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool in_line = (line.pixel(x, y) & 0xFFFFFF) == 0;
      const bool in_wedge = (wedge.pixel(x, y) & 0xFFFFFF) == 0;
      EXPECT_FALSE(in_line && in_wedge) << x << "," << y;
      // The wedge alone must cover the bottom row. Together with the check above, this means the
      // line has no pixel there.
      if (y == 15) {
        EXPECT_TRUE(in_wedge) << x;
      }
    }
  }
}

TEST(Logo, IsNineByNineWithAFullPalette) {
  ResourceBytes dib = FindBytes(MAKEINTRESOURCEW(134), RT_BITMAP);
  ASSERT_GE(dib.size, 40u);
  EXPECT_EQ(DwordAt(dib.data + 4), 9u);
  EXPECT_EQ(DwordAt(dib.data + 8), 9u);
  EXPECT_EQ(WordAt(dib.data + 14), 8);
  EXPECT_EQ(DwordAt(dib.data + 32), 256u);
  HBITMAP logo = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(134));
  ASSERT_NE(logo, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(logo, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 9);
  EXPECT_EQ(info.bmHeight, 9);
  // Loading does not keep the resource's 8 bits per pixel here, unlike the grid's pictures, which
  // stay at 1.
  EXPECT_EQ(info.bmBitsPixel, 32);
  DeleteObject(logo);
}

// An icon group and the bits per pixel expected of its images; 1 also selects the black-and-white
// expectations.
struct IconCase {
  WORD number;
  int bits;
};

TEST(Icons, GroupsHoldSixteenThirtyTwoAndSixtyFourPixels) {
  for (IconCase c : {IconCase{101, 8}, IconCase{143, 1}}) {
    SCOPED_TRACE("icon " + std::to_string(c.number));
    ResourceBytes group = FindBytes(MAKEINTRESOURCEW(c.number), RT_GROUP_ICON);
    // A 6-byte header followed by three 14-byte entries, 48 bytes in all; the third entry starts
    // at 34.
    ASSERT_EQ(group.size, 6u + 3 * 14);
    EXPECT_EQ(WordAt(group.data + 4), 3);
    std::vector<int> sizes;
    for (int i = 0; i < 3; ++i) {
      const BYTE* entry = group.data + 6 + 14 * i;
      EXPECT_EQ(entry[0], entry[1]);
      sizes.push_back(entry[0]);
      EXPECT_EQ(WordAt(entry + 6), c.bits);
      EXPECT_EQ(entry[2], c.bits == 1 ? 2 : 0);  // colour count: 2, or 0 for 256
    }
    // Compares order as well as content, so the group must list its images from smallest to
    // largest.
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 64}));
  }
}

TEST(Icons, AreDrawnAtEachSizeWithATransparentSurround) {
  for (IconCase c : {IconCase{101, 8}, IconCase{143, 1}}) {
    for (int size : {16, 32, 64}) {
      SCOPED_TRACE("icon " + std::to_string(c.number) + " at " + std::to_string(size));
      // Loaded without LR_SHARED, so the test owns the icon and has to destroy it.
      HICON icon = static_cast<HICON>(LoadImageW(
          GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.number), IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr);
      QImage image = alvora::IconToImage(icon);
      ASSERT_EQ(image.width(), size);
      ASSERT_EQ(image.height(), size);
      int opaque = 0, colours_seen = 0;
      std::vector<QRgb> colours;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          QRgb pixel = image.pixel(x, y);
          // Only fully transparent pixels are skipped; a partly transparent one counts as opaque,
          // and its alpha is part of the colour compared below.
          if (qAlpha(pixel) == 0) continue;
          ++opaque;
          if (std::find(colours.begin(), colours.end(), pixel) == colours.end()) {
            colours.push_back(pixel);
          }
        }
      }
      colours_seen = static_cast<int>(colours.size());
      EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);  // a corner shows the background
      // Integer division: at size 16 the limit is 85, so at least 86 pixels must be drawn.
      EXPECT_GT(opaque, size * size / 3);              // the picture fills much of the square
      if (c.bits == 1) {
        EXPECT_EQ(colours_seen, 2);  // black and white
      } else {
        EXPECT_GT(colours_seen, 4);
      }
      EXPECT_TRUE(DestroyIcon(icon));
    }
  }
}

}  // namespace
