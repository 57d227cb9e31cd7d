// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the object table behind HBITMAP, HICON, HBRUSH, HPEN and HFONT, and the Qt
// images, colours and fonts they stand for. The window, shell and drawing code reach the pixels
// through here (the bubble shows an HICON as a QIcon; a static control draws an icon or bitmap
// resource). Handles are never reused, so a stale handle is refused rather than meeting a newer
// object.
#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPen>
#include <QPixmap>

#include "platform/base/types.h"
#include "platform/gdi/font.h"

namespace alvora {

// Not a GDI object type of the platform: icons live in the same table but are freed only by
// DestroyIcon.
constexpr DWORD kIconObjectType = 0x100;

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual DWORD Type() const = 0;  // OBJ_* or kIconObjectType
  // GetObjectW's work: the size of the description when out is null; else copies it into out,
  // which has size bytes, and answers the bytes written, or 0 when size is too small.
  virtual int Describe(int size, void* out) const;
};

class BitmapObject : public GdiObject {
 public:
  BitmapObject(QImage image, bool monochrome);
  DWORD Type() const override;
  int Describe(int size, void* out) const override;
  // Format_Mono with the colour table {black, white} for a 1-bit bitmap, Format_ARGB32 else.
  QImage image;
  bool monochrome;
};

class IconObject : public GdiObject {
 public:
  IconObject(QImage image, std::vector<QImage> group);
  DWORD Type() const override;
  QImage image;               // Format_ARGB32 at the size it was loaded for
  std::vector<QImage> group;  // every image of its resource group, as drawn (for QIcon)
};

class BrushObject : public GdiObject {
 public:
  BrushObject(UINT style, COLORREF colour);
  DWORD Type() const override;
  int Describe(int size, void* out) const override;
  UINT style;  // BS_SOLID or BS_NULL
  COLORREF colour;
};

class PenObject : public GdiObject {
 public:
  PenObject(UINT style, int width, COLORREF colour);
  DWORD Type() const override;
  int Describe(int size, void* out) const override;
  UINT style;  // PS_*
  int width;
  COLORREF colour;
};

class FontObject : public GdiObject {
 public:
  explicit FontObject(const LOGFONTW& description);
  DWORD Type() const override;
  int Describe(int size, void* out) const override;
  LOGFONTW description;
};

// A new handle for the object; never null.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object);
// The object behind an open handle, or null (GetLastError untouched).
std::shared_ptr<GdiObject> LookupGdiObject(const void* handle);
// Removes the handle from the table; the object lives on while someone holds it. False when the
// handle was not open.
bool UnregisterGdiObject(const void* handle);

template <class T>
std::shared_ptr<T> LookupGdiObjectAs(const void* handle) {
  return std::dynamic_pointer_cast<T>(LookupGdiObject(handle));
}

// True for the objects GetStockObject gives, which DeleteObject leaves alone.
bool IsStockObject(const void* handle);
// The font a new context starts with: the GUI font, its height in the context's own pixels (a
// context at 192 DPI draws its default text as large as one at 96 DPI does), kept as stock.
HGDIOBJ GuiFontFor(int dpi);

// How many handles of the table are open, stock objects left out: device contexts, bitmaps,
// pens, brushes, fonts and icons. A test takes it before and after a paint to see that the paint
// freed everything it made (the platform would leak them for the life of the process).
int LiveGdiObjectCount();

// Making handles from images, for platform code that has pixels of its own (file icons).
HBITMAP CreateBitmapFromImage(const QImage& image);  // 1-bit when it is Format_Mono
HICON CreateIconFromImage(const QImage& image);

// The pixels behind a handle; a null image for a handle that is not an open bitmap or icon.
QImage BitmapToImage(HBITMAP bitmap);
QImage IconToImage(HICON icon);
// The Qt counterparts of a COLORREF, a brush, a pen and a font. A null (BS_NULL) or unknown brush
// gives an invalid QColor, a null or unknown pen Qt::NoPen, an unknown font the default QFont. A
// font's negative height is its pixel size, a positive one the cell height (about a fifth more than
// the characters); an empty face or "MS Shell Dlg" is the desktop's default.
QColor ColourToQColor(COLORREF colour);
QColor BrushColour(HBRUSH brush);  // invalid for a null or unknown brush
QPen PenToQPen(HPEN pen);
QFont FontToQFont(HFONT font);
QFont LogFontToQFont(const LOGFONTW& description);

// Need a QGuiApplication. The QIcon carries every size of the icon's group, so a tray or title
// bar can pick its own; a null QIcon or QPixmap for a handle that is not an open icon.
QIcon IconToQIcon(HICON icon);
QPixmap IconToPixmap(HICON icon);

}  // namespace alvora
