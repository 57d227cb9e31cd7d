// SPDX-License-Identifier: GPL-3.0-or-later
// Reading bitmap and icon resources: row order, pixel depths, the icon mask, and bytes that are
// not a picture. The pictures are fixtures of this test, registered beside the program's own.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"

namespace {

// Builds small bitmap and icon resources byte by byte, registers them as a resource table and
// loads them by name through the public calls. Dib writes a header and then appends colours and
// rows, so the order of the chained calls is the order of the bytes. The resulting vectors feed
// kEntries, and kTable hands those to the loader in the fixture's SetUp. The tests then compare
// pixels with the expected colours, or check the error left for data that must be refused.
class Dib {
 public:
  // Writes the 40 bytes of a BITMAPINFOHEADER: its own size, width, height, one plane, depth,
  // compression, three zero fields, the colour count and a last zero. A negative height survives
  // the cast: -2 becomes 0xFFFFFFFE, which reads back as -2.
  Dib(int width, int height, int bits, DWORD colours_used = 0, DWORD compression = 0) {
    Dword(40).Dword(static_cast<DWORD>(width)).Dword(static_cast<DWORD>(height));
    Word(1).Word(static_cast<WORD>(bits)).Dword(compression).Dword(0).Dword(0).Dword(0);
    Dword(colours_used).Dword(0);
  }
  // Colour table entries are stored blue, green, red and a zero byte.
  Dib& Colour(BYTE r, BYTE g, BYTE b) { return Bytes({b, g, r, 0}); }
  // The other writers end up here. Rows are not padded, so the caller must supply the bytes that
  // bring a row to a multiple of 4.
  Dib& Bytes(std::initializer_list<BYTE> bytes) {
    data.insert(data.end(), bytes);
    return *this;
  }
  // Low byte first: 0x0385 is stored as 0x85, 0x03.
  Dib& Word(WORD w) { return Bytes({static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)}); }
  Dib& Dword(DWORD d) { return Word(static_cast<WORD>(d)).Word(static_cast<WORD>(d >> 16)); }
  // The chained calls return a reference, so taking this member at the end of a chain copies it
  // before the temporary Dib is gone.
  std::vector<BYTE> data;
};

// 2 x 2, 24 bits, stored bottom-up: the bottom row (red, green) comes first.
const std::vector<BYTE> kBottomUp24 =
    Dib(2, 2, 24).Bytes({0, 0, 255, 0, 255, 0, 0, 0}).Bytes({255, 0, 0, 255, 255, 255, 0, 0}).data;
// 2 x 2, 8 bits, three colours, stored top-down (negative height): top row indices 0 1.
const std::vector<BYTE> kTopDown8 = Dib(2, -2, 8, 3)
                                        .Colour(255, 0, 0)
                                        .Colour(0, 255, 0)
                                        .Colour(0, 0, 255)
                                        .Bytes({0, 1, 0, 0})
                                        .Bytes({2, 2, 0, 0})
                                        .data;
// 3 x 1, 4 bits: indices 1 2 3 packed high nibble first.
const std::vector<BYTE> kFourBit = Dib(3, 1, 4, 4)
                                       .Colour(0, 0, 0)
                                       .Colour(255, 0, 0)
                                       .Colour(0, 255, 0)
                                       .Colour(0, 0, 255)
                                       .Bytes({0x12, 0x30, 0, 0})
                                       .data;
// 1 bit, but coloured: not a black-and-white bitmap.
const std::vector<BYTE> kColouredOneBit =
    Dib(1, 1, 1).Colour(255, 0, 0).Colour(0, 0, 255).Bytes({0x80, 0, 0, 0}).data;

// Stops after the colour table, though 16 rows of 4 bytes should follow.
const std::vector<BYTE> kTruncated = Dib(16, 16, 1).Colour(0, 0, 0).Colour(255, 255, 255).data;
// Three bits is not a depth a DIB can have; the row itself is present.
const std::vector<BYTE> kThreeBits = Dib(1, 1, 3).Bytes({0, 0, 0, 0}).data;
// Compression is 1 instead of 0, while the size, colour and row are in order.
const std::vector<BYTE> kCompressed = Dib(1, 1, 8, 1, 1).Colour(0, 0, 0).Bytes({0, 0, 0, 0}).data;
// A single row would take 100000 / 8 = 12500 bytes, and none follow.
const std::vector<BYTE> kHuge = Dib(100000, 1, 1).Colour(0, 0, 0).Colour(1, 1, 1).data;
const std::vector<BYTE> kZeroWide = Dib(0, 1, 1).Colour(0, 0, 0).Colour(1, 1, 1).data;
// One bit can index two colours, but the header claims three.
const std::vector<BYTE> kTooManyColours = Dib(1, 1, 1, 3).data;
// Announces a 40-byte header and ends after 6 bytes.
const std::vector<BYTE> kShort = {40, 0, 0, 0, 1, 0};

// A 2 x 2 icon image, 8 bits: colours 1 2 / 3 1 top to bottom, with the top-left pixel masked.
const std::vector<BYTE> kIconImage = Dib(2, 4, 8, 4)
                                         .Colour(0, 0, 0)
                                         .Colour(255, 0, 0)
                                         .Colour(0, 255, 0)
                                         .Colour(0, 0, 255)
                                         .Bytes({3, 1, 0, 0})     // bottom colour row
                                         .Bytes({1, 2, 0, 0})     // top colour row
                                         .Bytes({0x00, 0, 0, 0})  // bottom mask row
                                         .Bytes({0x80, 0, 0, 0})  // top mask row
                                         .data;
// One 2 x 2, 8-bit image: resource number 901 (0x0385).
const std::vector<BYTE> kIconGroup = {0, 0, 1, 0, 1, 0, 2, 2, 0,    0,
                                      1, 0, 8, 0, 0, 0, 0, 0, 0x85, 3};
// A group whose image (number 902) does not exist.
const std::vector<BYTE> kDanglingGroup = {0, 0, 1, 0, 1, 0, 2, 2, 0,    0,
                                          1, 0, 8, 0, 0, 0, 0, 0, 0x86, 3};
const std::vector<BYTE> kBadGroup = {0, 0, 2, 0, 1, 0};  // type 2 is a cursor group

// Makes an entry found by name, with its number left at 0. It stores a pointer into the vector,
// which must therefore stay unchanged and outlive the entry.
alvora::ResourceEntry Entry(WORD type, const char16_t* name, const std::vector<BYTE>& bytes) {
  return {type, nullptr, 0, name, bytes.data(), static_cast<DWORD>(bytes.size())};
}

// Types 2, 3 and 14 are bitmap, single icon image and icon group. The icon image has a number and
// no name, because a group refers to its images by number. The table must stay below the vectors:
// file-scope objects are initialised in order, and these entries read their addresses and sizes.
const alvora::ResourceEntry kEntries[] = {
    Entry(2, u"BOTTOMUP24", kBottomUp24),
    Entry(2, u"TOPDOWN8", kTopDown8),
    Entry(2, u"FOURBIT", kFourBit),
    Entry(2, u"COLOUREDONEBIT", kColouredOneBit),
    Entry(2, u"TRUNCATED", kTruncated),
    Entry(2, u"THREEBITS", kThreeBits),
    Entry(2, u"COMPRESSED", kCompressed),
    Entry(2, u"HUGE", kHuge),
    Entry(2, u"ZEROWIDE", kZeroWide),
    Entry(2, u"TOOMANYCOLOURS", kTooManyColours),
    Entry(2, u"SHORT", kShort),
    {3, nullptr, 901, nullptr, kIconImage.data(), static_cast<DWORD>(kIconImage.size())},
    Entry(14, u"MASKED", kIconGroup),
    Entry(14, u"DANGLING", kDanglingGroup),
    Entry(14, u"BADGROUP", kBadGroup),
};
const alvora::ResourceTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};

class PictureDecoding : public ::testing::Test {
 protected:
  // Runs before each test, so the same table is registered repeatedly in one process.
  void SetUp() override { alvora::RegisterResourceTable(&kTable); }
};

// Top row first and left to right, so pixel (x, y) lands at index y * width + x.
std::vector<QRgb> Pixels(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  }
  return pixels;
}

TEST_F(PictureDecoding, RowOrderAndDepths) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  const QRgb white = qRgb(255, 255, 255);
  struct Case {
    const char16_t* name;
    std::vector<QRgb> pixels;  // top row first
    // Colour pictures report 32 whatever their stored depth, even the 1-bit one, whose table is
    // not black and white. Its byte 0x80 sets the leftmost bit, which picks index 1, blue.
    int bits_per_pixel;
  } cases[] = {
      {u"BOTTOMUP24", {blue, white, red, green}, 32},
      {u"TOPDOWN8", {red, green, blue, blue}, 32},
      {u"FOURBIT", {red, green, blue}, 32},
      {u"COLOUREDONEBIT", {blue}, 32},
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), c.name);
    ASSERT_NE(bitmap, nullptr);
    // QRgb includes alpha, so this also requires the pixels to be opaque.
    EXPECT_EQ(Pixels(alvora::BitmapToImage(bitmap)), c.pixels);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, c.bits_per_pixel);
    DeleteObject(bitmap);
  }
}

TEST_F(PictureDecoding, RefusesBytesThatAreNotAPicture) {
  for (const char16_t* name : {u"TRUNCATED", u"THREEBITS", u"COMPRESSED", u"HUGE", u"ZEROWIDE",
                               u"TOOMANYCOLOURS", u"SHORT"}) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(LoadBitmapW(GetModuleHandleW(nullptr), name), nullptr);
    // These names exist, so the error speaks of the data; the unknown name below gives a different
    // one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(LoadBitmapW(GetModuleHandleW(nullptr), u"NOSUCHBITMAP"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(PictureDecoding, IconMaskMakesPixelsTransparent) {
  HICON icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), u"MASKED", IMAGE_ICON, 2, 2, 0));
  ASSERT_NE(icon, nullptr);
  std::vector<QRgb> pixels = Pixels(alvora::IconToImage(icon));
  // Guards the indexing below.
  ASSERT_EQ(pixels.size(), 4u);
  // The header's height of 4 counts two colour rows and two mask rows. The top mask row 0x80 sets
  // its leftmost bit, which hides pixel 0; the others keep indices 2, 3 and 1: green, blue and
  // red.
  EXPECT_EQ(qAlpha(pixels[0]), 0);
  EXPECT_EQ(pixels[1], qRgba(0, 255, 0, 255));
  EXPECT_EQ(pixels[2], qRgba(0, 0, 255, 255));
  EXPECT_EQ(pixels[3], qRgba(255, 0, 0, 255));
  DestroyIcon(icon);

  // Both groups are found by name. A group whose image is absent counts as invalid data, not as a
  // missing resource.
  for (const char16_t* name : {u"DANGLING", u"BADGROUP"}) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, 2, 2, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
}

}  // namespace
