// SPDX-License-Identifier: GPL-3.0-or-later
// Brushes, pens, fonts and the stock objects.
#include <cstring>
#include <map>
#include <mutex>

#include <QGuiApplication>

#include "platform/base/error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/object.h"
#include "platform/gdi/pen.h"

namespace alvora {

namespace {

// Keeps brushes, pens and fonts as plain descriptions behind handles and turns them into Qt
// colours, pens and fonts when they are needed for drawing. The creating calls build a shared
// object and register it; the conversions look the handle up again and fall back to an invalid
// colour, no pen or the default font when it names nothing of that kind. Stock objects and the GUI
// fonts for other DPIs go through the same table, but function-local statics hold their handles so
// that later requests get the same ones.
template <class T>
int CopyDescription(const T& description, int size, void* out) {
  // A null buffer asks how many bytes are needed. One that is too small gets 0 and stays
  // untouched, so no caller sees half a description.
  if (!out) return sizeof(T);
  if (size < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(out, &description, sizeof(T));
  return sizeof(T);
}

}  // namespace

// The top byte is dropped here so that Describe and the drawing code see a plain 0x00BBGGRR value.
BrushObject::BrushObject(UINT brush_style, COLORREF brush_colour)
    : style(brush_style), colour(brush_colour & 0xFFFFFF) {}

DWORD BrushObject::Type() const {
  return OBJ_BRUSH;
}

int BrushObject::Describe(int size, void* out) const {
  LOGBRUSH description{style, colour, 0};
  return CopyDescription(description, size, out);
}

PenObject::PenObject(UINT pen_style, int pen_width, COLORREF pen_colour)
    : style(pen_style), width(pen_width), colour(pen_colour & 0xFFFFFF) {}

DWORD PenObject::Type() const {
  return OBJ_PEN;
}

int PenObject::Describe(int size, void* out) const {
  // LOGPEN keeps its width in the x of a point; the y has no meaning and is 0.
  LOGPEN description{style, {width, 0}, colour};
  return CopyDescription(description, size, out);
}

FontObject::FontObject(const LOGFONTW& font) : description(font) {
  // LogFontToQFont reads the name up to its terminator, so without this zero a full array would be
  // read past its end.
  description.lfFaceName[LF_FACESIZE - 1] = 0;  // a face name that filled the array is cut
}

DWORD FontObject::Type() const {
  return OBJ_FONT;
}

int FontObject::Describe(int size, void* out) const {
  return CopyDescription(description, size, out);
}

QColor ColourToQColor(COLORREF colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// An invalid colour means "do not fill"; it comes back for a null brush as well as for a handle
// that is no brush.
QColor BrushColour(HBRUSH brush) {
  auto object = LookupGdiObjectAs<BrushObject>(brush);
  if (!object || object->style != BS_SOLID) return QColor();
  return ColourToQColor(object->colour);
}

QPen PenToQPen(HPEN pen) {
  auto object = LookupGdiObjectAs<PenObject>(pen);
  if (!object || object->style == PS_NULL) return QPen(Qt::NoPen);
  QPen result(ColourToQColor(object->colour));
  // Width 0 means one pixel, as in GDI.
  result.setWidth(object->width > 1 ? object->width : 1);
  result.setStyle(object->style == PS_DASH  ? Qt::DashLine
                  : object->style == PS_DOT ? Qt::DotLine
                                            : Qt::SolidLine);
  // Qt's default square cap would lengthen a line by half its width at both ends.
  result.setCapStyle(Qt::FlatCap);
  return result;
}

QFont FontToQFont(HFONT font) {
  auto object = LookupGdiObjectAs<FontObject>(font);
  if (!object) {
    // QGuiApplication::font needs a GUI application; under a plain QCoreApplication, or none, the
    // cast is null and a default QFont stands in.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font()
                                                                        : QFont();
  }
  return LogFontToQFont(object->description);
}

// Starts from the application's font and overrides what the description names, so an empty face or
// a height of 0 keeps the application's family or size.
QFont LogFontToQFont(const LOGFONTW& d) {
  QFont result = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                     ? QGuiApplication::font()
                     : QFont();
  std::u16string face(d.lfFaceName);
  // The two "MS Shell Dlg" names are aliases for the system's dialog font, not families to search
  // for, so they keep the application's family too.
  if (!face.empty() && face != u"MS Shell Dlg" && face != u"MS Shell Dlg 2") {
    result.setFamily(QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size())));
  }
  // A negative height is the character height and maps straight to pixels. A positive one is the
  // cell height with its leading, of which five sixths are taken: 12 gives 10, and 1 would give 0,
  // which setPixelSize does not accept, so it becomes 1.
  if (d.lfHeight < 0) {
    result.setPixelSize(-d.lfHeight);
  } else if (d.lfHeight > 0) {
    result.setPixelSize(d.lfHeight * 5 / 6 > 0 ? d.lfHeight * 5 / 6 : 1);
  }
  int weight = d.lfWeight == FW_DONTCARE ? FW_NORMAL : d.lfWeight;
  // QFont takes weights from 1 to 1000, so values outside are pulled to the nearer end.
  result.setWeight(static_cast<QFont::Weight>(weight < 1 ? 1 : weight > 1000 ? 1000 : weight));
  result.setItalic(d.lfItalic != 0);
  result.setUnderline(d.lfUnderline != 0);
  result.setStrikeOut(d.lfStrikeOut != 0);
  return result;
}

}  // namespace alvora

HBRUSH CreateSolidBrush(COLORREF colour) {
  return static_cast<HBRUSH>(
      alvora::RegisterGdiObject(std::make_shared<alvora::BrushObject>(BS_SOLID, colour)));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if ((style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) || width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(alvora::RegisterGdiObject(
      std::make_shared<alvora::PenObject>(static_cast<UINT>(style), width, colour)));
}

HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (!description) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HFONT>(
      alvora::RegisterGdiObject(std::make_shared<alvora::FontObject>(*description)));
}

namespace {

struct StockObjects {
  // Indexed by the stock object's number; numbers that Stock does not fill stay null, and
  // GetStockObject refuses them.
  HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
};

// Made once, on first use; they are never removed from the table.
const StockObjects& Stock() {
  // Initialising a local static is thread-safe, so two first callers still share one set of
  // handles.
  static const StockObjects stock = [] {
    StockObjects made;
    // Indexed by the brush constants from white to black, so the order must follow theirs.
    const BYTE greys[] = {255, 192, 128, 64, 0};
    for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i) {
      made.objects[i] = alvora::RegisterGdiObject(
          std::make_shared<alvora::BrushObject>(BS_SOLID, RGB(greys[i], greys[i], greys[i])));
    }
    made.objects[NULL_BRUSH] =
        alvora::RegisterGdiObject(std::make_shared<alvora::BrushObject>(BS_NULL, 0));
    made.objects[WHITE_PEN] = alvora::RegisterGdiObject(
        std::make_shared<alvora::PenObject>(PS_SOLID, 1, RGB(255, 255, 255)));
    made.objects[BLACK_PEN] =
        alvora::RegisterGdiObject(std::make_shared<alvora::PenObject>(PS_SOLID, 1, 0));
    made.objects[NULL_PEN] =
        alvora::RegisterGdiObject(std::make_shared<alvora::PenObject>(PS_NULL, 1, 0));
    // With no height or face set, this is the application's font in bold.
    LOGFONTW system{};
    system.lfWeight = FW_BOLD;
    made.objects[SYSTEM_FONT] =
        alvora::RegisterGdiObject(std::make_shared<alvora::FontObject>(system));
    LOGFONTW gui{};
    gui.lfHeight = -12;
    gui.lfWeight = FW_NORMAL;
    made.objects[DEFAULT_GUI_FONT] =
        alvora::RegisterGdiObject(std::make_shared<alvora::FontObject>(gui));
    return made;
  }();
  return stock;
}

// The GUI font of a context at another DPI, made once per DPI and kept like the stock objects.
struct ScaledGuiFonts {
  // Guards by_dpi; hold it for lookups as well as for inserting.
  std::mutex lock;
  std::map<int, HGDIOBJ> by_dpi;
};
ScaledGuiFonts& Scaled() {
  static ScaledGuiFonts fonts;
  return fonts;
}

}  // namespace

HGDIOBJ alvora::GuiFontFor(int dpi) {
  if (dpi <= 0 || dpi == 96) return GetStockObject(DEFAULT_GUI_FONT);
  ScaledGuiFonts& fonts = Scaled();
  std::lock_guard guard(fonts.lock);
  // A reference to the map's own slot, null on the first request for this DPI; assigning to it
  // below stores the font for the next caller.
  HGDIOBJ& font = fonts.by_dpi[dpi];
  if (!font) {
    LOGFONTW gui{};
    // Scales the 12 pixels of 96 DPI: 144 gives -18 and 192 gives -24.
    gui.lfHeight = -12 * dpi / 96;
    gui.lfWeight = FW_NORMAL;
    font = alvora::RegisterGdiObject(std::make_shared<alvora::FontObject>(gui));
  }
  return font;
}

bool alvora::IsStockObject(const void* handle) {
  // Unfilled stock slots are null, so a null handle would otherwise match one of them.
  if (!handle) return false;
  for (HGDIOBJ object : Stock().objects) {
    if (object == handle) return true;
  }
  // The scaled GUI fonts count as stock objects too, since GuiFontFor hands the same handle to
  // every context at that DPI.
  ScaledGuiFonts& fonts = Scaled();
  std::lock_guard guard(fonts.lock);
  for (const auto& [dpi, font] : fonts.by_dpi) {
    if (font == handle) return true;
  }
  return false;
}

HGDIOBJ GetStockObject(int which) {
  // The range is tested before the array is indexed.
  if (which < 0 || which > DEFAULT_GUI_FONT || !Stock().objects[which]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Stock().objects[which];
}
