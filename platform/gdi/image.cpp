// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/image.h"

#include <cstring>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_object.h"

namespace {

// Turns icon group and bitmap resources of a module into GDI handles at a requested size.
// LoadImageW checks its arguments and dispatches on the type, and LoadIconW goes through it with a
// fixed size. For an icon, the group directory is parsed into entries, one entry is picked for the
// size, and the images are then decoded in directory order, so an index into the entries also
// identifies the decoded image. A bitmap is loaded first and rescaled afterwards behind its
// existing handle.
constexpr int kDefaultIconSize = 32;

// One directory record, with a stored side of 0 already turned into 256; id names the RT_ICON
// resource that holds the pixels.
struct GroupEntry {
  int width;
  int height;
  int bits;
  WORD id;
};

const BYTE* ResourceBytes(HINSTANCE instance, HRSRC resource, DWORD* size) {
  *size = SizeofResource(instance, resource);
  return static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
}

// The directory of an icon group: reserved 0, type 1, count, then 14 bytes per image.
bool ReadGroup(const BYTE* data, DWORD size, std::vector<GroupEntry>* entries) {
  if (!data || size < 6) return false;
  WORD reserved = static_cast<WORD>(data[0] | (data[1] << 8));
  WORD type = static_cast<WORD>(data[2] | (data[3] << 8));
  WORD count = static_cast<WORD>(data[4] | (data[5] << 8));
  // Checked before the loop so that no record is read past the end: three images need 6 + 14 * 3 =
  // 48 bytes. Refusing a count of 0 also lets LoadIconGroup read entries[0].
  if (reserved != 0 || type != 1 || count == 0 || size < 6u + 14u * count) return false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = data + 6 + 14 * i;
    GroupEntry entry;
    // A side is stored in one byte, which cannot hold 256, so 0 stands for it.
    entry.width = e[0] ? e[0] : 256;
    entry.height = e[1] ? e[1] : 256;
    entry.bits = e[6] | (e[7] << 8);
    entry.id = static_cast<WORD>(e[12] | (e[13] << 8));
    entries->push_back(entry);
  }
  return true;
}

// The image drawn for cx × cy: one of that very size (the deepest if several), else the smallest
// larger one, else the largest.
size_t ChooseEntry(const std::vector<GroupEntry>& entries, int cx, int cy) {
  // entries.size() means nothing found yet; the conditions below test for it before they index
  // with best.
  size_t best = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const GroupEntry& e = entries[i];
    if (e.width == cx && e.height == cy && (best == entries.size() || e.bits > entries[best].bits))
      best = i;
  }
  if (best != entries.size()) return best;
  // With square images of 16, 32 and 48 pixels, a request for 24 picks 32 here (area 1024 against
  // 2304), while one for 64 finds nothing and falls through to 48 below. Equal areas keep the
  // earlier entry.
  for (size_t i = 0; i < entries.size(); ++i) {
    const GroupEntry& e = entries[i];
    if (e.width >= cx && e.height >= cy &&
        (best == entries.size() || e.width * e.height < entries[best].width * entries[best].height))
      best = i;
  }
  if (best != entries.size()) return best;
  best = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].width * entries[i].height > entries[best].width * entries[best].height) best = i;
  }
  return best;
}

bool DecodeIconImage(HINSTANCE instance, WORD id, QImage* image) {
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_ICON);
  if (!resource) return false;
  DWORD size = 0;
  const BYTE* data = ResourceBytes(instance, resource, &size);
  return alvora::DecodeDib(data, size, true, image, nullptr);
}

QImage Scaled(const QImage& image, int cx, int cy) {
  if (image.width() == cx && image.height() == cy) return image;
  return image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

HICON LoadIconGroup(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags) {
  HRSRC resource = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!resource) return nullptr;
  DWORD size = 0;
  const BYTE* data = ResourceBytes(instance, resource, &size);
  std::vector<GroupEntry> entries;
  if (!ReadGroup(data, size, &entries)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Each side falls back on its own, so cx = 0 with cy = 48 replaces only the width.
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? kDefaultIconSize : entries[0].width;
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? kDefaultIconSize : entries[0].height;
  std::vector<QImage> group;
  QImage chosen;
  size_t pick = ChooseEntry(entries, cx, cy);
  for (size_t i = 0; i < entries.size(); ++i) {
    QImage image;
    // The whole group is decoded, not just the picked image, so one bad or absent member fails the
    // load, and its error is reported as ERROR_INVALID_DATA.
    if (!DecodeIconImage(instance, entries[i].id, &image)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    // Only the image to be drawn is scaled; the group keeps its images at their decoded sizes.
    if (i == pick) chosen = Scaled(image, cx, cy);
    group.push_back(image);
  }
  return static_cast<HICON>(
      alvora::RegisterGdiObject(std::make_shared<alvora::IconObject>(chosen, std::move(group))));
}

HBITMAP LoadScaledBitmap(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
  HBITMAP bitmap = LoadBitmapW(instance, name);
  if (!bitmap || (cx == 0 && cy == 0)) return bitmap;
  auto object = alvora::LookupGdiObjectAs<alvora::BitmapObject>(bitmap);
  // A side given as 0 keeps the bitmap's own length, not its proportions: 100 × 40 with cx = 50
  // and cy = 0 becomes 50 × 40.
  int width = cx ? cx : object->image.width();
  int height = cy ? cy : object->image.height();
  if (width != object->image.width() || height != object->image.height()) {
    // Smooth scaling would blend black and white into greys, so a monochrome bitmap takes the fast
    // method, which copies existing pixels.
    QImage scaled = object->image.scaled(
        width, height, Qt::IgnoreAspectRatio,
        object->monochrome ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (object->monochrome) {
      scaled = scaled.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    // The image is replaced inside the registered object, so the handle from LoadBitmapW stays the
    // one to return.
    object->image = scaled;
  }
  return bitmap;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (cx < 0 || cy < 0 || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & (LR_LOADFROMFILE | LR_MONOCHROME)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  switch (type) {
    case IMAGE_ICON:
      return LoadIconGroup(instance, name, cx, cy, flags);
    case IMAGE_BITMAP:
      return LoadScaledBitmap(instance, name, cx, cy);
    case IMAGE_CURSOR:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(
      LoadImageW(instance, name, IMAGE_ICON, kDefaultIconSize, kDefaultIconSize, 0));
}

BOOL DestroyIcon(HICON icon) {
  auto found = alvora::LookupGdiObject(icon);
  // Handles of other kinds come from the same lookup; without the type test this call would
  // unregister a bitmap, for example.
  if (!found || found->Type() != alvora::kIconObjectType) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  alvora::UnregisterGdiObject(icon);
  return TRUE;
}
