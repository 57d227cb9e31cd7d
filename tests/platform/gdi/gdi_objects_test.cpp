// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap and icon handles: descriptions, freeing, kinds kept apart, icon sizes, and the Qt
// pictures other platform code takes from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"

namespace {

// Takes bitmap and icon handles through their whole life: numbered resources of the running module
// are loaded, described, scaled, turned into Qt images and freed. Sizes and colours are read back
// through IconToImage and BitmapToImage, so those conversions are tested along with the loaders.
// Wherever the last error is checked, this sentinel is stored just before the call, which shows
// both an error that was never set and one set on success. The tests share no handles, so they can
// run in any order.
constexpr DWORD kSentinel = 0xDEADBEEF;

HMODULE Self() {
  return GetModuleHandleW(nullptr);
}

// With flags left at 0, a zero cx or cy reaches LoadImageW without LR_DEFAULTSIZE to give it a
// meaning. The caller owns the icon and ends it with DestroyIcon.
HICON LoadIconAt(WORD number, int cx, int cy, UINT flags = 0) {
  return static_cast<HICON>(
      LoadImageW(Self(), MAKEINTRESOURCEW(number), IMAGE_ICON, cx, cy, flags));
}

TEST(BitmapObjects, DescribeThemselvesAndGoAwayOnce) {
  HBITMAP bitmap = LoadBitmapW(Self(), MAKEINTRESOURCEW(130));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
  // Size 0 with a null buffer is a question, not an error: the answer is the number of bytes
  // needed.
  EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));

  BITMAP info;
  std::memset(&info, 0xA5, sizeof info);
  SetLastError(kSentinel);
  // One byte short is refused outright, not filled as far as it fits; the 0xA5 pattern would give
  // away a partial write.
  EXPECT_EQ(GetObjectW(bitmap, sizeof info - 1, &info), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(info.bmWidth, static_cast<LONG>(0xA5A5A5A5));  // nothing written

  SetLastError(kSentinel);
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  // Success leaves the last error as it was.
  EXPECT_EQ(GetLastError(), kSentinel);
  EXPECT_EQ(info.bmType, 0);
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 19);
  // Six pixels at 1 bit take 6 bits, which round up to one 16-bit word, so 2 bytes and not the 4
  // of a DIB row.
  EXPECT_EQ(info.bmWidthBytes, 2);  // rows rounded to whole 16-bit words
  EXPECT_EQ(info.bmPlanes, 1);
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmBits, nullptr);

  EXPECT_TRUE(DeleteObject(bitmap));
  SetLastError(kSentinel);
  // The handle is stale from here on, and the second delete, GetObjectW and BitmapToImage must
  // each refuse it.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kSentinel);
  EXPECT_EQ(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(alvora::BitmapToImage(bitmap).isNull());

  // A new load is a new handle: a stale one never meets a newer object.
  HBITMAP again = LoadBitmapW(Self(), MAKEINTRESOURCEW(130));
  // The freed value is compared, not used. Were it handed out again, an old copy of the handle
  // would silently name the new bitmap.
  EXPECT_NE(again, bitmap);
  EXPECT_TRUE(DeleteObject(again));
}

TEST(BitmapObjects, IconsAndBitmapsAreFreedOnlyByTheirOwnCall) {
  HBITMAP bitmap = LoadBitmapW(Self(), MAKEINTRESOURCEW(131));
  HICON icon = LoadIconAt(143, 16, 16);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(icon, nullptr);
  SetLastError(kSentinel);
  // A refusal must also leave the object alive: both handles are still freed by their proper calls
  // further down.
  EXPECT_FALSE(DeleteObject(icon));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kSentinel);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(bitmap)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The icon is still valid here, yet these two calls do not count it as a GDI object.
  EXPECT_EQ(GetObjectW(icon, 0, nullptr), 0);
  EXPECT_EQ(GetObjectType(icon), 0u);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(IconLoading, PicksOrScalesToTheAskedSize) {
  // Asked size and flags, then the size the image must have. 48 x 20 shows that width and height
  // are met separately, without keeping the proportions, and the two 0 x 0 rows differ only by
  // LR_DEFAULTSIZE.
  struct Case {
    int cx, cy;
    UINT flags;
    int width, height;
  } cases[] = {
      {16, 16, 0, 16, 16},
      {32, 32, 0, 32, 32},
      {64, 64, 0, 64, 64},
      {24, 24, 0, 24, 24},
      {128, 128, 0, 128, 128},
      {48, 20, 0, 48, 20},
      {0, 0, 0, 16, 16},  // the group's first image
      {0, 0, LR_DEFAULTSIZE, 32, 32},
      {16, 16, LR_SHARED, 16, 16},
  };
  for (const Case& c : cases) {
    // Names the failing row in the test output, since the checks below are the same for each of
    // them.
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy) + " flags " +
                 std::to_string(c.flags));
    HICON icon = LoadIconAt(101, c.cx, c.cy, c.flags);
    ASSERT_NE(icon, nullptr);
    QImage image = alvora::IconToImage(icon);
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    DestroyIcon(icon);
  }
  // LoadIconW takes no size, so the standard 32 x 32 applies.
  HICON standard = LoadIconW(Self(), MAKEINTRESOURCEW(143));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(alvora::IconToImage(standard).size(), QSize(32, 32));
  DestroyIcon(standard);
}

TEST(IconLoading, ExactSizeIsTheDrawnImageNotAScaledOne) {
  // The 16-pixel icon of the alert is its own drawing: scaling the 64-pixel one down would give
  // grey edges, which a black-and-white image never has.
  HICON icon = LoadIconAt(143, 16, 16);
  QImage image = alvora::IconToImage(icon);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      QRgb p = image.pixel(x, y);
      if (qAlpha(p) == 0) continue;
      EXPECT_EQ(qAlpha(p), 255);
      // The mask drops the alpha byte: opaque black 0xFF000000 becomes 0 and opaque white
      // 0xFFFFFFFF becomes 0xFFFFFF.
      EXPECT_TRUE((p & 0xFFFFFF) == 0 || (p & 0xFFFFFF) == 0xFFFFFF) << x << "," << y;
    }
  }
  DestroyIcon(icon);
}

TEST(ImageLoading, RefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    LPCWSTR name;
    UINT type;
    // Passed as both width and height.
    int cx;
    UINT flags;
    DWORD error;
  } cases[] = {
      {"cursor", MAKEINTRESOURCEW(101), IMAGE_CURSOR, 0, 0, ERROR_CALL_NOT_IMPLEMENTED},
      {"from file", u"\\tmp\\x.ico", IMAGE_ICON, 0, LR_LOADFROMFILE, ERROR_CALL_NOT_IMPLEMENTED},
      {"monochrome", MAKEINTRESOURCEW(101), IMAGE_ICON, 0, LR_MONOCHROME,
       ERROR_CALL_NOT_IMPLEMENTED},
      {"unknown kind", MAKEINTRESOURCEW(101), 7, 0, 0, ERROR_INVALID_PARAMETER},
      {"negative size", MAKEINTRESOURCEW(101), IMAGE_ICON, -1, 0, ERROR_INVALID_PARAMETER},
      {"missing icon", MAKEINTRESOURCEW(102), IMAGE_ICON, 16, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing bitmap", MAKEINTRESOURCEW(135), IMAGE_BITMAP, 0, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a bitmap asked as an icon", MAKEINTRESOURCEW(130), IMAGE_ICON, 16, 0,
       ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Stored again for each row, or the error left by the row before could pass for this one's.
    // Numbers are looked up per kind: 130 loads as a bitmap elsewhere in these tests but is not
    // found as an icon.
    SetLastError(kSentinel);
    EXPECT_EQ(LoadImageW(Self(), c.name, c.type, c.cx, c.cx, c.flags), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST(ImageLoading, BitmapsKeepTheirSizeOrScaleStayingBlackAndWhite) {
  HBITMAP own = static_cast<HBITMAP>(
      LoadImageW(Self(), MAKEINTRESOURCEW(133), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(own, nullptr);
  BITMAP info{};
  GetObjectW(own, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 8);
  DeleteObject(own);

  HBITMAP doubled =
      static_cast<HBITMAP>(LoadImageW(Self(), MAKEINTRESOURCEW(133), IMAGE_BITMAP, 64, 16, 0));
  ASSERT_NE(doubled, nullptr);
  GetObjectW(doubled, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 64);
  EXPECT_EQ(info.bmHeight, 16);
  EXPECT_EQ(info.bmBitsPixel, 1);
  QImage image = alvora::BitmapToImage(doubled);
  // At double size, pixel (x, y) shows source pixel (x / 2, y / 2): (1, 3) comes from (0, 1), (2,
  // 3) from (1, 1) and (63, 15) from (31, 7).
  EXPECT_EQ(image.pixel(1, 3) & 0xFFFFFF, 0u);         // row 1, column 0 of the wedge
  EXPECT_EQ(image.pixel(2, 3) & 0xFFFFFF, 0xFFFFFFu);  // column 1 of that row is white
  EXPECT_EQ(image.pixel(63, 15) & 0xFFFFFF, 0u);       // the full last row
  DeleteObject(doubled);
}

TEST(PlatformPictures, ImagesBecomeHandlesAndIconsBecomeQIcons) {
  // A QGuiApplication of its own on the offscreen platform: QPixmap needs one.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication takes argc by reference and needs argv for its whole life, so these locals
  // stand before it and are destroyed after it.
  int argc = 1;
  char name[] = "gdi_objects_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  HICON alert = LoadIconAt(143, 16, 16);
  QIcon icon = alvora::IconToQIcon(alert);
  ASSERT_FALSE(icon.isNull());
  QList<QSize> sizes = icon.availableSizes();
  // The handle was loaded at 16 pixels, yet the QIcon offers the other sizes as well; the pixmap
  // below has just the loaded size.
  for (int size : {16, 32, 64}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  EXPECT_EQ(alvora::IconToPixmap(alert).size(), QSize(16, 16));
  DestroyIcon(alert);
  EXPECT_TRUE(alvora::IconToQIcon(alert).isNull());
  EXPECT_TRUE(alvora::IconToPixmap(alert).isNull());

  QImage mono(5, 3, QImage::Format_Mono);
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // the other way round
  // Index 0 is white here, so this clears the picture to white, and the next line blackens the
  // bottom right corner. The handle must follow the colours, not the raw index bits.
  mono.fill(0);
  mono.setPixel(4, 2, 1);
  HBITMAP bitmap = alvora::CreateBitmapFromImage(mono);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(alvora::BitmapToImage(bitmap).pixel(4, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(alvora::BitmapToImage(bitmap).pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  DeleteObject(bitmap);

  QImage colour(4, 4, QImage::Format_RGB32);
  colour.fill(qRgb(10, 20, 30));
  HICON made = alvora::CreateIconFromImage(colour);
  ASSERT_NE(made, nullptr);
  // Both sides carry alpha 255, so this also checks that an image without transparency gives an
  // opaque icon.
  EXPECT_EQ(alvora::IconToImage(made).pixel(3, 3), qRgb(10, 20, 30));
  // value(0) gives an invalid QSize on an empty list, so a missing size fails the check instead of
  // reading out of range.
  EXPECT_EQ(alvora::IconToQIcon(made).availableSizes().value(0), QSize(4, 4));
  DestroyIcon(made);
  SetLastError(kSentinel);
  EXPECT_EQ(alvora::CreateIconFromImage(QImage()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
