// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/gdi only: reading the device-independent bitmaps of bitmap and icon resources.
#pragma once

#include <cstddef>

#include <QImage>

#include "platform/base/types.h"

namespace alvora {

// Decodes a BITMAPINFOHEADER, its colour table and its rows (1, 4, 8, 24 or 32 bits per pixel,
// uncompressed, bottom-up or top-down). For an icon image the header's height counts the colour
// rows and the mask rows, and the mask makes pixels transparent. A bitmap whose table holds
// only black and white comes back as Format_Mono with index 0 black and 1 white and *monochrome
// set; anything else as Format_ARGB32. False for bytes that are not such a picture or claim more
// than they hold.
bool DecodeDib(const BYTE* data, size_t size, bool icon, QImage* out, bool* monochrome);

}  // namespace alvora
