// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/gdi only: the state of a device context.
#pragma once

#include <memory>

#include <QPainter>
#include <QPoint>

#include "platform/gdi/gdi_object.h"

namespace alvora {

class DcObject : public GdiObject {
 public:
  DWORD Type() const override;

  QPaintDevice* device = nullptr;
  std::unique_ptr<QPainter> painter;  // active while the context lives, when there is a device
  int dpi = 96;
  QSize screen;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  // The selected objects themselves, so a deleted pen, brush or font still draws.
  std::shared_ptr<PenObject> pen_object;
  std::shared_ptr<BrushObject> brush_object;
  std::shared_ptr<FontObject> font_object;
  COLORREF text_colour = 0;
  COLORREF background_colour = 0xFFFFFF;
  int background_mode = 2;  // OPAQUE
  QPoint position;
};

// The context behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<DcObject> LookupDc(HDC dc);

}  // namespace alvora
