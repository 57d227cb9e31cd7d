// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: the program measures in device pixels (its Dpi is 96 x the
// device-pixel ratio), Qt's widgets in logical ones. Every rectangle, point and size crossing
// between them goes through these.
#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/base/types.h"

namespace alvora {

inline qreal PixelRatio(const QWidget* widget) {
  if (widget) return widget->devicePixelRatioF();
  if (qGuiApp && QGuiApplication::primaryScreen()) {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
  }
  return 1.0;
}

inline int ToDevice(int logical, qreal ratio) {
  return static_cast<int>(std::lround(logical * ratio));
}
inline int ToLogical(int device, qreal ratio) {
  return static_cast<int>(std::lround(device / ratio));
}

inline RECT ToDeviceRect(const QRect& r, qreal ratio) {
  int left = ToDevice(r.x(), ratio), top = ToDevice(r.y(), ratio);
  return RECT{left, top, left + ToDevice(r.width(), ratio), top + ToDevice(r.height(), ratio)};
}
inline QRect ToLogicalRect(const RECT& r, qreal ratio) {
  return QRect(ToLogical(r.left, ratio), ToLogical(r.top, ratio),
               ToLogical(r.right - r.left, ratio), ToLogical(r.bottom - r.top, ratio));
}

}  // namespace alvora
