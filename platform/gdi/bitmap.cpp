// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/bitmap.h"

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_object.h"

// Turns a bitmap resource into a registered drawing object: the bytes are decoded as a plain
// picture, not an icon, and a handle is made only when that succeeds. The black-and-white flag
// stays with the image for TransparentImage.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_BITMAP);
  if (!resource) return nullptr;  // FindResourceW has set the error
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
  QImage image;
  bool monochrome = false;
  if (!alvora::DecodeDib(data, SizeofResource(instance, resource), false, &image, &monochrome)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return static_cast<HBITMAP>(
      alvora::RegisterGdiObject(std::make_shared<alvora::BitmapObject>(image, monochrome)));
}
