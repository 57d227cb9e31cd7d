// SPDX-License-Identifier: GPL-3.0-or-later
// What the built-in controls share: registration, notifications, text.
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_object.h"
#include "platform/window/paint.h"

#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {

void EnsureBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDialogClass();
    RegisterBasicControls();
    RegisterListControls();
  });
}

void NotifyParent(HWND control, int code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  int id = GetDlgCtrlID(control);
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

DWORD StyleOf(HWND control) {
  return static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
}

QString TitleOf(HWND control) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(control);
  return w ? QString::fromStdU16String(w->title) : QString();
}

LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<char16_t*>(buffer);
  if (!out || size == 0) return 0;
  size_t count = std::min<size_t>(static_cast<size_t>(text.size()), size - 1);
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, out);
  out[count] = 0;
  return static_cast<LRESULT>(count);
}

QString TextParameter(LPARAM text) {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  return units ? QString::fromUtf16(units) : QString();
}

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A box or a round button on a colour the program chose is drawn for that colour, not for the
// desktop's: on a dark desktop palette its face would be a dark square with a black mark, which
// on a light row reads as neither ticked nor clear. The face is white or black, whichever is on
// the colour's side (white on a light colour, as on a light desktop), its border the style's
// shade of the colour, and the mark the program's text colour where it reads on that face.
void SetIndicatorColours(QPalette* palette, const QColor& back, const QColor& ink) {
  const QColor face = Contrast(back, Qt::white) <= Contrast(back, Qt::black) ? QColor(Qt::white)
                                                                             : QColor(Qt::black);
  const QColor other = face == QColor(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
  palette->setColor(QPalette::Base, face);
  palette->setColor(QPalette::Text, Contrast(ink, face) >= 4.5 ? ink : other);
}

class ColourQuestion : public QObject {
 public:
  ColourQuestion(HWND control, UINT message, QObject* parent)
      : QObject(parent), control_(control), message_(message) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      Ask(widget);
      if (filled_ && !widget->autoFillBackground()) FillOwnRectangle(widget);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  void Ask(QWidget* widget) {
    HWND parent = GetParent(control_);
    if (!parent) return;
    HDC dc = GetDC(control_);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        parent, message_, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control_)));
    COLORREF text = GetTextColor(dc);
    ReleaseDC(control_, dc);
    QColor back = BrushColour(brush);
    if (!back.isValid()) return;
    QPalette palette = widget->palette();
    QPalette::ColorRole fill = (message_ == WM_CTLCOLOREDIT || message_ == WM_CTLCOLORLISTBOX)
                                   ? QPalette::Base
                                   : QPalette::Window;
    QColor ink = ColourToQColor(text);
    // Only a change is applied: a new palette repaints, and that paint asks again.
    if (palette.color(fill) == back && palette.color(QPalette::WindowText) == ink) return;
    palette.setColor(fill, back);
    palette.setColor(QPalette::Button, back);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Text, ink);
    if (fill == QPalette::Window &&
        (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))) {
      SetIndicatorColours(&palette, back, ink);
    }
    widget->setPalette(palette);
    filled_ = true;
    // A field or a list fills its base itself. A text or a box sits on the colour only inside
    // the device rectangle the program gave it: on a scaled screen Qt's whole logical pixels can
    // reach one device pixel further, onto what the parent drew there (a grid's line).
    if (fill == QPalette::Base || PixelRatio(widget) == 1.0) widget->setAutoFillBackground(true);
  }

  void FillOwnRectangle(QWidget* widget) {
    RECT own{};
    {
      std::lock_guard guard(WindowLock());
      Window* w = LookupLocked(control_);
      if (!w) return;
      own = w->rect;
    }
    const qreal ratio = PixelRatio(widget);
    const QRectF inside((own.left - widget->x() * ratio) / ratio,
                        (own.top - widget->y() * ratio) / ratio, (own.right - own.left) / ratio,
                        (own.bottom - own.top) / ratio);
    QPainter painter(widget);
    painter.fillRect(inside, widget->palette().color(QPalette::Window));
  }

  HWND control_;
  UINT message_;
  bool filled_ = false;
};

}  // namespace

void AskParentForColours(QWidget* widget, HWND control, UINT message) {
  widget->installEventFilter(new ColourQuestion(control, message, widget));
}

QWidget* ControlWidgetOf(HWND control) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(control);
  return w ? w->widget : nullptr;
}

}  // namespace alvora
