// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: making and ending device contexts. The window layer makes one over a
// widget inside its paint event (BeginPaint) or without a device (GetDC for GetDeviceCaps); a
// test makes one over an image.
#pragma once

#include <QPaintDevice>
#include <QRect>
#include <QSize>

#include "platform/base/types.h"

namespace alvora {

// A context that draws on device (may be null: drawing calls then succeed without effect, as on
// a window that is not visible). dpi is what LOGPIXELSX/Y answer, screen what HORZRES/VERTRES
// answer; clip, when valid, limits the drawing (the paint's update rectangle). The device must
// outlive the context.
HDC CreateDeviceContext(QPaintDevice* device, int dpi, QSize screen, QRect clip = QRect());
// Ends the drawing and frees the context; false for an unknown handle.
bool DeleteDeviceContext(HDC dc);

}  // namespace alvora
