// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/dc.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include "platform/base/error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc_object.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/gdi/pen.h"

namespace alvora {

// Holds what a program has selected into a device context and answers questions about it.
// CreateDeviceContext fills in the stock pen and brush, the GUI font for its DPI and, given a
// device, a running painter; the selection and colour calls then only change fields, which the
// drawing calls read when they draw. Each selected object is kept both as a handle, to give back
// to the caller, and as a shared pointer, to draw with, and the two must change together.
// DeleteDeviceContext ends what CreateDeviceContext began.
DWORD DcObject::Type() const {
  return OBJ_DC;
}

std::shared_ptr<DcObject> LookupDc(HDC dc) {
  auto found = LookupGdiObjectAs<DcObject>(dc);
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

HDC CreateDeviceContext(QPaintDevice* device, int dpi, QSize screen, QRect clip) {
  auto dc = std::make_shared<DcObject>();
  dc->device = device;
  // A DPI of 0 or less becomes 96, so GuiFontFor and GetDeviceCaps get a usable number.
  dc->dpi = dpi > 0 ? dpi : 96;
  dc->screen = screen;
  dc->pen = GetStockObject(BLACK_PEN);
  dc->brush = GetStockObject(WHITE_BRUSH);
  dc->font = GuiFontFor(dc->dpi);
  // The objects are resolved from the handles just chosen, so a context can draw before anything
  // has been selected into it.
  dc->pen_object = LookupGdiObjectAs<PenObject>(dc->pen);
  dc->brush_object = LookupGdiObjectAs<BrushObject>(dc->brush);
  dc->font_object = LookupGdiObjectAs<FontObject>(dc->font);
  // A window's context starts on the colour its widget is filled with, so what the program
  // draws "in the background colour" (a bitmap's black, opaque text) blends with the window as
  // it did on the handheld, whose windows were white like its contexts; the desktop's windows
  // take the palette's colour instead.
  if (const auto* widget = dynamic_cast<const QWidget*>(device)) {
    QColor fill = widget->palette().color(widget->backgroundRole());
    dc->background_colour = RGB(fill.red(), fill.green(), fill.blue());
  }
  if (device) {
    // The painter starts here and stays active until DeleteDeviceContext; Qt allows one active
    // painter on a device at a time.
    dc->painter = std::make_unique<QPainter>(device);
    // An invalid rectangle means no limit. The drawing calls intersect their own clips with this
    // one instead of replacing it.
    if (clip.isValid()) dc->painter->setClipRect(clip);
  }
  return static_cast<HDC>(RegisterGdiObject(dc));
}

bool DeleteDeviceContext(HDC dc) {
  auto object = LookupGdiObjectAs<DcObject>(dc);
  if (!object) return false;
  // Taking the handle out of the table first stops new lookups; the local shared pointer keeps the
  // object alive while its painter ends.
  UnregisterGdiObject(dc);
  // The painter is ended explicitly because another holder of the shared pointer could delay its
  // destructor past the life of the device.
  if (object->painter) object->painter->end();
  return true;
}

}  // namespace alvora

int GetDeviceCaps(HDC dc, int index) {
  auto object = alvora::LookupDc(dc);
  if (!object) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return object->dpi;
    case HORZRES:
      return object->screen.width();
    case VERTRES:
      return object->screen.height();
    case BITSPIXEL:
      // Fixed, whatever the device: colour pictures are drawn from 32-bit pixels in one plane.
      return 32;
    case PLANES:
      return 1;
    default:
      return 0;
  }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto context = alvora::LookupDc(dc);
  if (!context) return nullptr;
  auto selected = alvora::LookupGdiObject(object);
  if (!selected) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  // Type decides the static cast in each branch, so a class must report the type that belongs to
  // it. The handle and the shared pointer are replaced together; with only one changed,
  // GetCurrentObject would name a different object from the one that draws.
  switch (selected->Type()) {
    case OBJ_PEN:
      previous = context->pen;
      context->pen = object;
      context->pen_object = std::static_pointer_cast<alvora::PenObject>(selected);
      return previous;
    case OBJ_BRUSH:
      previous = context->brush;
      context->brush = object;
      context->brush_object = std::static_pointer_cast<alvora::BrushObject>(selected);
      return previous;
    case OBJ_FONT:
      previous = context->font;
      context->font = object;
      context->font_object = std::static_pointer_cast<alvora::FontObject>(selected);
      return previous;
    case OBJ_BITMAP:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return nullptr;
    // Reached by objects that exist but cannot be selected, such as another device context.
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  auto context = alvora::LookupDc(dc);
  if (!context) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return context->pen;
    case OBJ_BRUSH:
      return context->brush;
    case OBJ_FONT:
      return context->font;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  auto context = alvora::LookupDc(dc);
  if (!context) return CLR_INVALID;
  COLORREF previous = context->text_colour;
  // Without its top byte a stored colour cannot equal CLR_INVALID, so the previous value stays
  // distinct from a failure.
  context->text_colour = colour & 0xFFFFFF;
  return previous;
}

COLORREF GetTextColor(HDC dc) {
  auto context = alvora::LookupDc(dc);
  return context ? context->text_colour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  auto context = alvora::LookupDc(dc);
  if (!context) return CLR_INVALID;
  COLORREF previous = context->background_colour;
  context->background_colour = colour & 0xFFFFFF;
  return previous;
}

COLORREF GetBkColor(HDC dc) {
  auto context = alvora::LookupDc(dc);
  return context ? context->background_colour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  auto context = alvora::LookupDc(dc);
  if (!context) return 0;
  // The valid modes are 1 and 2, which leaves 0 free to report failure.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int previous = context->background_mode;
  context->background_mode = mode;
  return previous;
}

int GetBkMode(HDC dc) {
  auto context = alvora::LookupDc(dc);
  return context ? context->background_mode : 0;
}

// Maps the index to a role of the Qt palette. The entry for grey text reads the Disabled group,
// where Qt keeps the colour of inactive text; the others read the Active group.
DWORD GetSysColor(int index) {
  struct Entry {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    COLORREF fallback;
  };
  static const Entry kEntries[] = {
      {COLOR_WINDOW, QPalette::Active, QPalette::Base, RGB(255, 255, 255)},
      {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight, RGB(0, 120, 215)},
      {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText, RGB(255, 255, 255)},
      {COLOR_BTNFACE, QPalette::Active, QPalette::Button, RGB(240, 240, 240)},
      {COLOR_BTNSHADOW, QPalette::Active, QPalette::Mid, RGB(160, 160, 160)},
      {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text, RGB(109, 109, 109)},
      {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText, RGB(0, 0, 0)},
      {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light, RGB(255, 255, 255)},
      {COLOR_3DDKSHADOW, QPalette::Active, QPalette::Dark, RGB(105, 105, 105)},
      {COLOR_3DLIGHT, QPalette::Active, QPalette::Midlight, RGB(227, 227, 227)},
  };
  // A QCoreApplication without a GUI has no palette, so the cast decides between the palette and
  // the fixed colours.
  bool have_palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  for (const Entry& entry : kEntries) {
    // An index missing from the table runs through the loop and ends at 0, which is also the value
    // of black.
    if (entry.index != index) continue;
    if (!have_palette) return entry.fallback;
    QColor colour = QGuiApplication::palette().color(entry.group, entry.role);
    return RGB(colour.red(), colour.green(), colour.blue());
  }
  return 0;
}
