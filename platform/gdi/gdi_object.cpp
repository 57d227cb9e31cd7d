// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/gdi_object.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/base/error.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/object.h"

namespace alvora {

namespace {

// A process-wide table maps handle values to shared objects, and the handle functions here work on
// top of it. Creation wraps an image in an object and registers it; later calls look the handle up
// and work on the shared pointer they get back. Deletion only erases the entry, so a caller still
// holding the object can finish with it. One mutex guards the map and the handle counter but not
// the contents of the objects.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  // Handles count up from here and are never reused; the step keeps them aligned like pointers.
  uintptr_t next = 0x10000;
};

Table& Objects() {
  static Table table;
  return table;
}

// False without an application object and also with a plain QCoreApplication, since the cast then
// gives null. QPixmap needs the GUI application, so the pixmap functions ask here first.
bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

// For kinds with nothing to describe: GetObjectW turns the 0 into a failure.
int GdiObject::Describe(int, void*) const {
  return 0;
}

BitmapObject::BitmapObject(QImage picture, bool mono)
    : image(std::move(picture)), monochrome(mono) {}

DWORD BitmapObject::Type() const {
  return OBJ_BITMAP;
}

int BitmapObject::Describe(int size, void* out) const {
  if (!out) return sizeof(BITMAP);
  // A larger buffer is accepted, but only sizeof(BITMAP) bytes of it are written.
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP description{};
  description.bmType = 0;
  description.bmWidth = image.width();
  description.bmHeight = image.height();
  description.bmPlanes = 1;
  description.bmBitsPixel = monochrome ? 1 : 32;
  // Rows are rounded up to whole 16-bit words: 17 pixels at 1 bit give 32 / 16 * 2 = 4 bytes, 3
  // pixels at 32 bits give 111 / 16 * 2 = 12.
  description.bmWidthBytes = (image.width() * description.bmBitsPixel + 15) / 16 * 2;
  description.bmBits = nullptr;
  std::memcpy(out, &description, sizeof description);
  return sizeof description;
}

IconObject::IconObject(QImage picture, std::vector<QImage> images)
    : image(std::move(picture)), group(std::move(images)) {}

DWORD IconObject::Type() const {
  return kIconObjectType;
}

// The first handle is 0x10000, the next 0x10004. Number and entry are taken under one lock, so two
// threads cannot get the same handle.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object) {
  Table& table = Objects();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t handle = table.next;
  table.next += 4;
  table.objects.emplace(handle, std::move(object));
  return reinterpret_cast<HGDIOBJ>(handle);
}

// The shared pointer is copied while the lock is held, so the object stays alive even if another
// thread unregisters the handle right afterwards.
std::shared_ptr<GdiObject> LookupGdiObject(const void* handle) {
  Table& table = Objects();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == table.objects.end() ? nullptr : found->second;
}

int LiveGdiObjectCount() {
  // The stock objects are made on first use, into this table: made first, outside the lock.
  std::vector<uintptr_t> stock;
  // GetStockObject may register an object, which takes the table's lock; std::mutex is not
  // recursive, so calling it with the lock held would deadlock.
  for (int which : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                    WHITE_PEN, BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT}) {
    stock.push_back(reinterpret_cast<uintptr_t>(GetStockObject(which)));
  }
  Table& table = Objects();
  std::lock_guard<std::mutex> guard(table.lock);
  int count = 0;
  for (const auto& entry : table.objects) {
    if (std::find(stock.begin(), stock.end(), entry.first) == stock.end()) ++count;
  }
  return count;
}

bool UnregisterGdiObject(const void* handle) {
  Table& table = Objects();
  std::lock_guard<std::mutex> guard(table.lock);
  // If the table held the last reference, the object's destructor runs here under the lock, so it
  // must not call back into the table.
  return table.objects.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
  if (image.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool mono = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
  QImage stored;
  if (mono) {
    // Normalised to index 0 black, 1 white, whatever the caller's colour table said.
    stored = QImage(image.size(), QImage::Format_Mono);
    stored.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // pixel() resolves the caller's colour table, so an inverted one still gives the right
        // result. Pure red has a grey value of 87 and becomes black.
        stored.setPixel(x, y, qGray(image.pixel(x, y)) >= 128 ? 1 : 0);
      }
    }
  } else {
    stored = image.convertToFormat(QImage::Format_ARGB32);
  }
  return static_cast<HBITMAP>(RegisterGdiObject(std::make_shared<BitmapObject>(stored, mono)));
}

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QImage stored = image.convertToFormat(QImage::Format_ARGB32);
  return static_cast<HICON>(
      RegisterGdiObject(std::make_shared<IconObject>(stored, std::vector<QImage>{stored})));
}

// QImage shares its pixels until one side writes, so the caller may change the result without
// touching the bitmap.
QImage BitmapToImage(HBITMAP bitmap) {
  auto object = LookupGdiObjectAs<BitmapObject>(bitmap);
  return object ? object->image : QImage();
}

QImage IconToImage(HICON icon) {
  auto object = LookupGdiObjectAs<IconObject>(icon);
  return object ? object->image : QImage();
}

QIcon IconToQIcon(HICON icon) {
  auto object = LookupGdiObjectAs<IconObject>(icon);
  if (!object || !HaveGuiApplication()) return QIcon();
  QIcon result;
  result.addPixmap(QPixmap::fromImage(object->image));
  for (const QImage& image : object->group) {
    // The main image is already in; a group of 16, 32 and 48 pixels with a main image of 32 gives
    // three pixmaps, not four.
    if (image.size() != object->image.size()) result.addPixmap(QPixmap::fromImage(image));
  }
  return result;
}

QPixmap IconToPixmap(HICON icon) {
  auto object = LookupGdiObjectAs<IconObject>(icon);
  if (!object || !HaveGuiApplication()) return QPixmap();
  return QPixmap::fromImage(object->image);
}

}  // namespace alvora

BOOL DeleteObject(HGDIOBJ object) {
  auto found = alvora::LookupGdiObject(object);
  // Icons go with DestroyIcon, device contexts with the window call that gave them.
  if (!found || found->Type() == alvora::kIconObjectType || found->Type() == OBJ_DC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (alvora::IsStockObject(object)) return TRUE;  // shared by everyone: never freed
  // The reference in found outlasts the erase, so the object is destroyed at the earliest on
  // return, after the table's lock is released.
  alvora::UnregisterGdiObject(object);
  return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto found = alvora::LookupGdiObject(object);
  if (!found || found->Type() == alvora::kIconObjectType || found->Type() == OBJ_DC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null buffer asks for the size needed, so for a bitmap that call succeeds whatever size says.
  int written = found->Describe(size, buffer);
  if (written == 0) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return written;
}

// Unlike GetObjectW, this accepts device contexts; only icons are refused, as their type value is
// internal.
DWORD GetObjectType(HGDIOBJ object) {
  auto found = alvora::LookupGdiObject(object);
  if (!found || found->Type() == alvora::kIconObjectType) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return found->Type();
}
