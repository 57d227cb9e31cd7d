// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/dib.h"

#include <cstring>

#include <cstdint>
#include <vector>

namespace alvora {

namespace {

// Larger pictures than this are refused rather than allocated: no resource of the program comes
// near it, and a corrupt header must not ask for gigabytes.
constexpr int64_t kMaxSide = 4096;

// Decodes the device-independent bitmaps of bitmap and icon resources into QImage. DecodeDib reads
// the header byte by byte, works out where the colour table, the rows and an icon's mask lie, and
// checks that they all fit into the data before it touches a pixel. One lambda then gives the
// colour at a position for every depth and row order, and the two output loops, one-bit and ARGB,
// both draw on it. The output is written only on success.
uint32_t Read32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Read16(const BYTE* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 128,
// so 16 bytes.
int64_t RowBytes(int64_t width, int bits) {
  return (width * bits + 31) / 32 * 4;
}

// The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is bit 5 of byte 1; at 4 bits, x =
// 3 is the low half of byte 1.
unsigned PixelIndex(const BYTE* row, int x, int bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

}  // namespace

bool DecodeDib(const BYTE* data, size_t size, bool icon, QImage* out, bool* monochrome) {
  if (!data || size < 40) return false;
  uint32_t header_size = Read32(data);
  // Read as signed and widened to 64 bits, so that negating the lowest possible height below does
  // not overflow.
  int64_t width = static_cast<int32_t>(Read32(data + 4));
  int64_t height = static_cast<int32_t>(Read32(data + 8));
  uint16_t planes = Read16(data + 12);
  int bits = Read16(data + 14);
  uint32_t compression = Read32(data + 16);
  uint32_t colours_used = Read32(data + 32);
  if (header_size < 40 || header_size > size || planes != 1 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  bool top_down = height < 0;
  if (top_down) {
    if (icon) return false;
    height = -height;
  }
  // An icon's height counts colour and mask rows together: 64 stands for a picture 32 pixels high,
  // and an odd number cannot be halved.
  if (icon) {
    if (height % 2) return false;
    height /= 2;
  }
  // The sides are limited before they are multiplied, which keeps the offsets below far within 64
  // bits.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

  int64_t table_entries = 0;
  if (bits <= 8) {
    // A count of 0 means the full table for the depth, such as 16 entries at 4 bits.
    table_entries = colours_used ? colours_used : (1 << bits);
    if (table_entries > (1 << bits)) return false;
  }
  int64_t table_offset = header_size;
  int64_t bits_offset = table_offset + table_entries * 4;
  int64_t colour_row = RowBytes(width, bits);
  int64_t mask_row = RowBytes(width, 1);
  int64_t mask_offset = bits_offset + colour_row * height;
  int64_t end = icon ? mask_offset + mask_row * height : mask_offset;
  // The one bounds check for the table, rows and mask; the reads below depend on it.
  if (end > static_cast<int64_t>(size)) return false;

  std::vector<QRgb> table;
  for (int64_t i = 0; i < table_entries; ++i) {
    const BYTE* q = data + table_offset + i * 4;
    // Table entries are stored blue, green, red.
    table.push_back(qRgb(q[2], q[1], q[0]));
  }
  // One bit per pixel is not enough: a table with any other colour makes it a colour bitmap. White
  // may come first in the table, since the pixels are compared by colour and not by index.
  bool mono = !icon && bits == 1;
  for (QRgb c : table) {
    if ((c & 0xFFFFFF) != 0 && (c & 0xFFFFFF) != 0xFFFFFF) mono = false;
  }
  if (monochrome) *monochrome = mono;

  auto colour_at = [&](int x, int y) -> QRgb {
    // Bottom-up rows are turned over: with a height of 10, y = 0 reads row 9.
    int64_t source_row = top_down ? y : height - 1 - y;
    const BYTE* row = data + bits_offset + source_row * colour_row;
    if (bits <= 8) {
      unsigned index = PixelIndex(row, x, bits);
      // An index past the table is drawn as the table's first colour, as a device would.
      return index < table.size() ? table[index] : (table.empty() ? qRgb(0, 0, 0) : table[0]);
    }
    const BYTE* p = row + x * (bits / 8);
    return bits == 24 ? qRgb(p[2], p[1], p[0]) : qRgba(p[2], p[1], p[0], p[3]);
  };

  int w = static_cast<int>(width);
  int h = static_cast<int>(height);
  if (mono) {
    QImage image(w, h, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Written a line at a time (most significant bit first, 1 for white): a picture is decoded at
    // every paint that draws it.
    for (int y = 0; y < h; ++y) {
      uchar* line = image.scanLine(y);
      // A new QImage is not initialised, and the loop sets only the white bits.
      std::memset(line, 0, static_cast<size_t>(image.bytesPerLine()));
      for (int x = 0; x < w; ++x) {
        if (colour_at(x, y) & 0xFFFFFF) line[x >> 3] |= static_cast<uchar>(0x80u >> (x & 7));
      }
    }
    *out = image;
    return true;
  }

  QImage image(w, h, QImage::Format_ARGB32);
  bool has_alpha = false;
  // Many 32-bit icons leave the fourth byte at zero. If no pixel has alpha, the mask decides as
  // for the lower depths; otherwise the whole picture would vanish.
  if (icon && bits == 32) {
    for (int y = 0; y < h && !has_alpha; ++y) {
      for (int x = 0; x < w && !has_alpha; ++x) has_alpha = qAlpha(colour_at(x, y)) != 0;
    }
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      QRgb c = colour_at(x, y);
      int alpha = 255;
      if (icon && has_alpha) {
        alpha = qAlpha(c);
      } else if (icon) {
        // The mask follows the colour rows and is bottom-up like them, since top-down icons were
        // refused. A set bit means transparent.
        const BYTE* row = data + mask_offset + (height - 1 - y) * mask_row;
        alpha = PixelIndex(row, x, 1) ? 0 : 255;
      }
      line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
    }
  }
  *out = image;
  return true;
}

}  // namespace alvora
