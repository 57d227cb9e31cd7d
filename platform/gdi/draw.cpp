// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/draw.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QPolygon>

#include "platform/base/error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_object.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pen.h"
#include "platform/gdi/rect.h"

namespace {

using alvora::DcObject;

QColor Colour(COLORREF colour) {
  return alvora::ColourToQColor(colour);
}

// RECT's right and bottom lie one past the last pixel, so their differences are the width and
// height QRect wants: 10 to 30 gives 20 columns, 10 to 29.
QRect ToQRect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// A brush handle, or a system colour index + 1 as the platform allows for FillRect. False for a
// handle that is neither; colour stays invalid for a null brush.
bool BrushFill(HBRUSH brush, QColor* colour) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  // Values 1 to 31 stand for system colours 0 to 30 and are never looked up as handles:
  // COLOR_WINDOW + 1 is 6 and gives index 5. A null handle is 0, so it goes on to the lookup
  // below.
  if (value > 0 && value <= 31) {
    *colour = Colour(GetSysColor(static_cast<int>(value - 1)));
    return true;
  }
  auto object = alvora::LookupGdiObjectAs<alvora::BrushObject>(brush);
  if (!object) return false;
  if (object->style == BS_SOLID) *colour = Colour(object->colour);
  return true;
}

// An invalid QColor means no fill: no brush object, or one that is not solid. Callers test
// isValid() before they paint.
QColor SelectedBrush(const DcObject& dc) {
  const auto& brush = dc.brush_object;
  return brush && brush->style == BS_SOLID ? Colour(brush->colour) : QColor();
}

// fillRect takes the colour directly, so the painter's pen and brush stay as they are, and it
// follows the composition mode, which DrawFocusRect relies on for its XOR.
void Pixel(QPainter* painter, int x, int y, const QColor& colour) {
  painter->fillRect(x, y, 1, 1, colour);
}

// One-pixel lines by Bresenham's steps, leaving out the end point as the platform does; dotted
// and dashed pens skip their gaps.
void ThinLine(QPainter* painter, QPoint from, QPoint to, const alvora::PenObject& pen) {
  // The grid's lines are straight and solid: one fill each instead of one per pixel, which keeps
  // a paint of the grid well inside a frame.
  bool straight = from.x() == to.x() || from.y() == to.y();
  // Equal end points must not come in here: they draw nothing, and the loop below ends at once for
  // them.
  if (pen.style == PS_SOLID && straight && from != to) {
    QRect span;
    // The end point stays out in both directions. From y 2 to 5 the span starts at 2 and covers 2,
    // 3, 4; from 5 to 2 it starts at 3 and covers 3, 4, 5, hence the + 1 in the backward cases.
    if (from.x() == to.x()) {
      span = from.y() < to.y() ? QRect(from.x(), from.y(), 1, to.y() - from.y())
                               : QRect(from.x(), to.y() + 1, 1, from.y() - to.y());
    } else {
      span = from.x() < to.x() ? QRect(from.x(), from.y(), to.x() - from.x(), 1)
                               : QRect(to.x() + 1, from.y(), from.x() - to.x(), 1);
    }
    painter->fillRect(span, Colour(pen.colour));
    return;
  }
  // dy is kept negative, so error sums both distances and one comparison per axis decides the
  // step. From (0,0) to (3,1): dx 3, dy -1, error 2; the pixels drawn are (0,0), (1,0) and (2,1),
  // and the loop stops on reaching (3,1).
  int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
  int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
  int error = dx + dy, step = 0;
  QPoint p = from;
  QColor colour = Colour(pen.colour);
  while (p != to) {
    // step counts pixels along the line, gaps included. A dotted pen draws every other pixel, a
    // dashed one 18 and then leaves out 6; the pattern starts anew with each line.
    bool on = pen.style == PS_DOT ? step % 2 == 0 : pen.style == PS_DASH ? step % 24 < 18 : true;
    if (on) Pixel(painter, p.x(), p.y(), colour);
    ++step;
    // Both tests use the error as it was before this step, so one step may move along both axes;
    // that is how a diagonal advances.
    int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      p.rx() += sx;
    }
    if (twice <= dx) {
      error += dx;
      p.ry() += sy;
    }
  }
}

// "&x" shows as "x" and "&&" as "&"; a last lone "&" goes.
std::u16string WithoutPrefixes(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
    } else if (i + 1 < text.size()) {
      // The character after the "&" is taken unexamined and skipped by the loop, so a second "&"
      // cannot start a new prefix: "&&&x" gives "&x".
      out += text[++i];
    }
  }
  return out;
}

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The lines the text takes in the width: paragraphs at line feeds, and with wrap, words moved
// to the next line when they would pass the width (a word longer than the width stays whole).
std::vector<QString> Lines(const QString& text, const QFontMetrics& metrics, int width, bool wrap,
                           bool single) {
  // A single line still has its breaks neutralised: "a\r\nb" becomes "a b". The result holds
  // exactly one entry, which DrawTextW's vertical alignment counts on.
  if (single) return {QString(text).remove(u'\r').replace(u'\n', u' ')};
  std::vector<QString> lines;
  for (QString paragraph : text.split(u'\n')) {
    paragraph.remove(u'\r');
    if (!wrap) {
      lines.push_back(paragraph);
      continue;
    }
    QString line;
    for (const QString& word : paragraph.split(u' ')) {
      QString candidate = line.isEmpty() ? word : line + u' ' + word;
      // A line that is still empty takes its word whatever the width, so an overlong word gets a
      // line of its own and no empty line is put before it.
      if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    // The last line of a paragraph is stored here, also when it is empty, so blank lines and empty
    // text still take up one line's height.
    lines.push_back(line);
  }
  return lines;
}

QFont SelectedFont(const DcObject& dc) {
  return dc.font_object ? alvora::LogFontToQFont(dc.font_object->description) : QFont();
}

// The selected font's escapement in degrees, counter-clockwise on the screen. The orientation of
// the characters follows it, as in the platform's compatible graphics mode, the only one here.
double Escapement(const DcObject& dc) {
  // lfEscapement counts tenths of a degree: 900 gives 90.0. Without a selected font the text is
  // level.
  return dc.font_object ? dc.font_object->description.lfEscapement / 10.0 : 0.0;
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto context = alvora::LookupDc(dc);
  if (!context) return 0;
  QColor colour;
  // The rectangle is tested first, so a null one is reported as a bad parameter whatever the brush
  // is. An unknown context has already had its error set by LookupDc.
  if (!rect || !BrushFill(brush, &colour)) {
    SetLastError(rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null brush, an empty rectangle or a context without a painter draws nothing but still counts
  // as success.
  if (context->painter && colour.isValid() && !IsRectEmpty(rect)) {
    context->painter->fillRect(ToQRect(*rect), colour);
  }
  return 1;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (previous) *previous = POINT{context->position.x(), context->position.y()};
  context->position = QPoint(x, y);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  QPoint from = context->position, to(x, y);
  // The position moves before any early return, so a chain of LineTo calls keeps its place even
  // with a null pen or without a painter. As a thin line leaves out its end point, the next one
  // starts on that pixel and draws it.
  context->position = to;
  const auto& pen = context->pen_object;
  if (!context->painter || !pen || pen->style == PS_NULL) return TRUE;
  if (pen->width <= 1) {
    ThinLine(context->painter.get(), from, to, *pen);
  } else {
    // Pens wider than one pixel are drawn solid whatever their style; the flat cap keeps the line
    // from reaching past its end points.
    QPen wide(Colour(pen->colour), pen->width, Qt::SolidLine, Qt::FlatCap);
    context->painter->setPen(wide);
    context->painter->drawLine(from, to);
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (!context->painter || right <= left || bottom <= top) return TRUE;
  QPainter* painter = context->painter.get();
  const auto& pen = context->pen_object;
  bool outlined = pen && pen->style != PS_NULL;
  QColor fill = SelectedBrush(*context);
  // Without an outline the platform fills one pixel less on the right and at the bottom.
  QRect inside = outlined ? QRect(left, top, right - left, bottom - top)
                          : QRect(left, top, right - left - 1, bottom - top - 1);
  if (fill.isValid()) painter->fillRect(inside, fill);
  if (outlined) {
    // The border lies inside the rectangle and is at most half of either side, but never under one
    // pixel. A 10 by 5 rectangle with a pen of 4 gets min(4, 5, 2) = 2; one a single pixel wide
    // has half 0 and is raised to 1.
    int w = std::max(1, std::min({pen->width, (right - left) / 2, (bottom - top) / 2}));
    QColor edge = Colour(pen->colour);
    // The edges are drawn after the fill, which covers the whole rectangle when there is an
    // outline and would otherwise hide them.
    painter->fillRect(left, top, right - left, w, edge);
    painter->fillRect(left, bottom - w, right - left, w, edge);
    painter->fillRect(left, top, w, bottom - top, edge);
    painter->fillRect(right - w, top, w, bottom - top, edge);
  }
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!context->painter) return TRUE;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  QPainter* painter = context->painter.get();
  const auto& pen = context->pen_object;
  QColor fill = SelectedBrush(*context);
  // Brush and pen are both set on every call because the painter keeps what an earlier call left
  // there; without NoBrush or NoPen an old one would show.
  painter->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  if (pen && pen->style != PS_NULL) {
    painter->setPen(QPen(Colour(pen->colour), std::max(1, pen->width)));
  } else {
    painter->setPen(Qt::NoPen);
  }
  painter->drawPolygon(polygon);
  return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto context = alvora::LookupDc(dc);
  if (!context) return 0;
  if (!text || !rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Escapement(*context) != 0.0) {
    // Turned text has no lines or rectangle to fill; ExtTextOutW draws it.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  std::u16string source =
      count < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(count));
  // Prefixes go before anything is measured, so the "&" signs count neither for the wrapping nor
  // for the rectangle.
  if (!(format & DT_NOPREFIX)) source = WithoutPrefixes(source);
  QFont font = SelectedFont(*context);
  QFontMetrics metrics(font, context->device);
  bool single = format & DT_SINGLELINE;
  std::vector<QString> lines =
      Lines(ToQString(source), metrics, rect->right - rect->left, format & DT_WORDBREAK, single);
  int line_height = metrics.height();
  int height = line_height * static_cast<int>(lines.size());
  // Measuring changes the caller's right and bottom and draws nothing, so it works without a
  // painter too. The width passed in has already served as the wrapping limit; the one returned is
  // that of the widest line.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  if (!context->painter) return height;
  int top = rect->top;
  // Vertical placement applies to single lines alone. A height of 16 in a rectangle from 0 to 30
  // starts at 7; text taller than the rectangle starts above its top. With both flags set,
  // DT_BOTTOM wins, as it is tested last.
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - height) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - height;

  QPainter* painter = context->painter.get();
  painter->save();
  // IntersectClip narrows the clip already in force, so the text stays within the paint's update
  // rectangle as well. The save and restore around it keep this clip from limiting later calls.
  if (!(format & DT_NOCLIP)) painter->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  painter->setFont(font);
  painter->setPen(Colour(context->text_colour));
  for (size_t i = 0; i < lines.size(); ++i) {
    int width = metrics.horizontalAdvance(lines[i]);
    int x = rect->left;
    if (format & DT_CENTER) x = (rect->left + rect->right - width) / 2;
    if (format & DT_RIGHT) x = rect->right - width;
    int y = top + static_cast<int>(i) * line_height;
    if (context->background_mode == OPAQUE) {
      painter->fillRect(x, y, width, line_height, Colour(context->background_colour));
    }
    // Qt places text by its baseline, so the ascent is added to the top of the line.
    painter->drawText(x, y + metrics.ascent(), lines[i]);
  }
  painter->restore();
  return height;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* spacing) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (spacing) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!text && count > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!context->painter) return TRUE;
  QPainter* painter = context->painter.get();
  QFont font = SelectedFont(*context);
  QFontMetrics metrics(font, context->device);
  QString line = count ? QString::fromUtf16(text, count) : QString();
  painter->save();
  // The rectangle is filled even when there is no text and whatever the background mode. This and
  // the clip come before the translation and rotation, because rect is in the context's own
  // coordinates and must not turn with the text.
  if (rect && (options & ETO_OPAQUE)) {
    painter->fillRect(ToQRect(*rect), Colour(context->background_colour));
  }
  if (rect && (options & ETO_CLIPPED)) painter->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  // The cell turns about its top left at x, y: at 90 degrees the text reads upwards, the tops of
  // its characters to the left, and the cell covers x to x + height and y − width to y.
  painter->translate(x, y);
  // Qt turns clockwise for positive angles while the escapement runs counter-clockwise, hence the
  // sign.
  painter->rotate(-Escapement(*context));
  // The text's own background is drawn after the rotation, so it turns with the cell. It is left
  // out when the rectangle has been filled already.
  if (!(rect && (options & ETO_OPAQUE)) && context->background_mode == OPAQUE && !line.isEmpty()) {
    painter->fillRect(0, 0, metrics.horizontalAdvance(line), metrics.height(),
                      Colour(context->background_colour));
  }
  painter->setFont(font);
  painter->setPen(Colour(context->text_colour));
  if (!line.isEmpty()) painter->drawText(0, metrics.ascent(), line);
  painter->restore();
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (!size || count < 0 || (!text && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No painter is needed, so text can be measured on a context that draws nowhere. Empty text has
  // width 0 but still the full line height. Prefix signs are counted as ordinary characters,
  // unlike in DrawTextW.
  QFontMetrics metrics(SelectedFont(*context), context->device);
  QString line = count ? QString::fromUtf16(text, count) : QString();
  size->cx = metrics.horizontalAdvance(line);
  size->cy = metrics.height();
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!context->painter || IsRectEmpty(rect)) return TRUE;
  QPainter* painter = context->painter.get();
  painter->save();
  // XOR with white inverts the pixels below, and a second XOR brings them back: 0x20 becomes 0xDF,
  // then 0x20 again. The mode must be restored afterwards, or later drawing would invert too.
  painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QColor invert(255, 255, 255);
  // Every other pixel along the edge, counted from the top left; each pixel is visited once,
  // also at the corners, so drawing twice restores every pixel.
  std::vector<QPoint> edge;
  for (int x = rect->left; x < rect->right; ++x) {
    edge.emplace_back(x, rect->top);
    // In a rectangle one pixel high the top and bottom rows are the same; listing it twice would
    // XOR its pixels twice and leave nothing visible. The check on the right column below does the
    // same for a width of one.
    if (rect->bottom - 1 > rect->top) edge.emplace_back(x, rect->bottom - 1);
  }
  for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
    edge.emplace_back(rect->left, y);
    if (rect->right - 1 > rect->left) edge.emplace_back(rect->right - 1, y);
  }
  for (const QPoint& p : edge) {
    if ((p.x() + p.y()) % 2 == 0) Pixel(painter, p.x(), p.y(), invert);
  }
  painter->restore();
  return TRUE;
}

BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HANDLE source, int source_x,
                      int source_y, int source_width, int source_height, COLORREF transparent) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  auto bitmap = alvora::LookupGdiObjectAs<alvora::BitmapObject>(source);
  if (!bitmap) {
    // Another device context as the source is not needed by the program.
    SetLastError(alvora::LookupGdiObjectAs<alvora::DcObject>(source) ? ERROR_CALL_NOT_IMPLEMENTED
                                                                     : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (width <= 0 || height <= 0 || source_width <= 0 || source_height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!context->painter) return TRUE;
  // Read and written a line at a time: a paint at 192 DPI goes through every pixel of the
  // double-size pictures, and the per-pixel calls of QImage cost more than the drawing. A
  // monochrome picture is read from its bits (black 0, white 1), any other as 32-bit pixels.
  const bool bits = bitmap->image.format() == QImage::Format_Mono;
  const QImage image = bits || bitmap->image.format() == QImage::Format_RGB32 ||
                               bitmap->image.format() == QImage::Format_ARGB32
                           ? bitmap->image
                           : bitmap->image.convertToFormat(QImage::Format_ARGB32);
  QImage out(width, height, QImage::Format_ARGB32);
  // Pixels skipped below, because they match the key or lie outside the source, stay transparent
  // and let the destination show through.
  out.fill(Qt::transparent);
  // The key is cut to its 24 colour bits, as source_pixel does with pixels, so alpha never decides
  // a match. It is compared with the source's own colour, before drawn() changes it.
  QRgb key = Colour(transparent & 0xFFFFFF).rgb() & 0xFFFFFF;
  QRgb foreground = Colour(context->text_colour).rgb();
  QRgb background = Colour(context->background_colour).rgb();
  // A monochrome picture takes its two colours from the context; any other keeps its own and is
  // made opaque, since source_pixel has removed the alpha.
  const auto drawn = [&](QRgb pixel) {
    return bitmap->monochrome ? (pixel == 0 ? background : foreground) : pixel | 0xFF000000u;
  };
  const auto source_line = [&](int sy) { return image.constScanLine(sy); };
  const auto source_pixel = [&](const uchar* line, int sx) -> QRgb {
    // The leftmost pixel is the highest bit of its byte: sx 10 is in byte 1, at bit 7 - 2 = 5.
    if (bits) return ((line[sx >> 3] >> (7 - (sx & 7))) & 1u) ? 0xFFFFFFu : 0u;
    return reinterpret_cast<const QRgb*>(line)[sx] & 0xFFFFFFu;
  };
  // Shrinking on one axis is enough to come here, even if the other one grows.
  if (width < source_width || height < source_height) {
    // Each destination pixel covers a box of source pixels: their mean, weighted by coverage.
    for (int dy = 0; dy < height; ++dy) {
      // Each box ends where the next begins, so no source row is missed or used twice when
      // shrinking: 10 rows into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. The product is made
      // in 64 bits so that large sizes do not overflow.
      const int y0 =
          source_y + static_cast<int>(static_cast<long long>(dy) * source_height / height);
      // On an axis that grows, both ends can fall on the same row; the box is then widened to one
      // row so that it is never empty.
      const int y1 = std::max(y0 + 1, source_y + static_cast<int>(static_cast<long long>(dy + 1) *
                                                                  source_height / height));
      auto* target = reinterpret_cast<QRgb*>(out.scanLine(dy));
      for (int dx = 0; dx < width; ++dx) {
        const int x0 =
            source_x + static_cast<int>(static_cast<long long>(dx) * source_width / width);
        const int x1 = std::max(x0 + 1, source_x + static_cast<int>(static_cast<long long>(dx + 1) *
                                                                    source_width / width));
        int total = 0, shown = 0, r = 0, g = 0, b = 0;
        for (int sy = y0; sy < y1; ++sy) {
          const uchar* line = sy >= 0 && sy < image.height() ? source_line(sy) : nullptr;
          for (int sx = x0; sx < x1; ++sx) {
            // Counted before the tests, so key pixels and those outside the source lower the alpha
            // without touching the colour.
            ++total;
            if (!line || sx < 0 || sx >= image.width()) continue;
            const QRgb pixel = source_pixel(line, sx);
            if (pixel == key) continue;
            const QRgb colour = drawn(pixel);
            ++shown;
            r += qRed(colour);
            g += qGreen(colour);
            b += qBlue(colour);
          }
        }
        // Nothing to show in this box: the pixel stays transparent, and the divisions by shown are
        // avoided.
        if (shown == 0) continue;
        // The colour is the mean of the shown pixels alone, so the key colour does not bleed into
        // the edges. With 3 of 4 pixels shown the alpha is 255 * 3 / 4 = 191.
        target[dx] = qRgba(r / shown, g / shown, b / shown, 255 * shown / total);
      }
    }
    context->painter->drawImage(x, y, out);
    return TRUE;
  }
  for (int dy = 0; dy < height; ++dy) {
    // At equal or larger size each destination pixel takes one source pixel: 2 rows drawn 4 high
    // use rows 0, 0, 1, 1.
    int sy = source_y + static_cast<int>(static_cast<long long>(dy) * source_height / height);
    if (sy < 0 || sy >= image.height()) continue;
    const uchar* line = source_line(sy);
    auto* target = reinterpret_cast<QRgb*>(out.scanLine(dy));
    for (int dx = 0; dx < width; ++dx) {
      int sx = source_x + static_cast<int>(static_cast<long long>(dx) * source_width / width);
      if (sx < 0 || sx >= image.width()) continue;
      const QRgb pixel = source_pixel(line, sx);
      if (pixel == key) continue;
      target[dx] = drawn(pixel);
    }
  }
  context->painter->drawImage(x, y, out);
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags) {
  (void)step;  // an icon here has one frame
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  auto object = alvora::LookupGdiObjectAs<alvora::IconObject>(icon);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Image and mask must be asked for together, as the icon's picture already carries its
  // transparency; drawing one of them alone, or through a flicker brush, is refused.
  if ((flags & DI_NORMAL) != DI_NORMAL || flicker) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!context->painter) return TRUE;
  // A size of 0 means the picture's own, for width and height separately; any other size scales
  // it.
  int w = cx ? cx : object->image.width();
  int h = cy ? cy : object->image.height();
  context->painter->drawImage(QRect(x, y, w, h), object->image);
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) {
  auto context = alvora::LookupDc(dc);
  if (!context) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (type != DFC_BUTTON || !(state & DFCS_BUTTONPUSH)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!context->painter || rect->right - rect->left < 2 || rect->bottom - rect->top < 2) {
    return TRUE;
  }
  QPainter* painter = context->painter.get();
  bool pushed = state & DFCS_PUSHED;
  QRect r = ToQRect(*rect);
  painter->fillRect(r, Colour(GetSysColor(COLOR_BTNFACE)));
  QColor light = Colour(GetSysColor(COLOR_BTNHIGHLIGHT));
  QColor dark = Colour(GetSysColor(COLOR_3DDKSHADOW));
  QColor shadow = Colour(GetSysColor(COLOR_BTNSHADOW));
  QColor top_left = pushed ? dark : light;
  QColor bottom_right = pushed ? light : dark;
  painter->fillRect(r.left(), r.top(), r.width(), 1, top_left);
  painter->fillRect(r.left(), r.top(), 1, r.height(), top_left);
  // QRect's bottom() and right() are the last row and column inside, so these edges stay within
  // the rectangle. Drawn second, they own the top right and bottom left corners.
  painter->fillRect(r.left(), r.bottom(), r.width(), 1, bottom_right);
  painter->fillRect(r.right(), r.top(), 1, r.height(), bottom_right);
  // A raised button gets a second, softer line just inside its bottom and right edges; a pushed
  // one goes without it.
  if (!pushed && r.width() > 2 && r.height() > 2) {
    painter->fillRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 1, shadow);
    painter->fillRect(r.right() - 1, r.top() + 1, 1, r.height() - 2, shadow);
  }
  return TRUE;
}
