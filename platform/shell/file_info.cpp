// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/file_info.h"

#include <cmath>
#include <cstring>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/gdi/gdi_object.h"
#include "platform/window/gui_application.h"

namespace {

// Answers a request for a file's icon with a newly made icon handle. SHGetFileInfo checks the
// request, settles whether the path is a folder or what MIME type its name suggests, and turns
// that into a list of theme icon names, most specific first. ThemeIcon tries those names at the
// pixel size IconSize works out; when it comes back with a null image, BuiltInIcon draws a simple
// shape for the kind instead.
enum class Kind { Folder, Audio, Other };

// Drawn in a 16-unit box, scaled to the icon's size: a folder, a note, a page.
QImage BuiltInIcon(Kind kind, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it must be cleared before anything is drawn over it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on coordinates and pen widths are in box units: at 32 pixels the factor is 2, and
  // the 0.8 outline comes out 1.6 pixels wide.
  painter.scale(size / 16.0, size / 16.0);
  painter.setPen(QPen(QColor(60, 60, 60), 0.8));
  switch (kind) {
    case Kind::Folder: {
      QPainterPath folder;
      folder.moveTo(1.5, 3.5);
      folder.lineTo(6, 3.5);
      folder.lineTo(7.5, 5);
      folder.lineTo(14.5, 5);
      folder.lineTo(14.5, 13.5);
      folder.lineTo(1.5, 13.5);
      folder.closeSubpath();
      painter.setBrush(QColor(232, 180, 60));
      painter.drawPath(folder);
      break;
    }
    case Kind::Audio: {
      painter.setBrush(QColor(40, 90, 170));
      painter.drawEllipse(QRectF(2.5, 10, 4.5, 3.5));
      painter.drawEllipse(QRectF(8.5, 8.5, 4.5, 3.5));
      painter.setPen(QPen(QColor(40, 90, 170), 1.3));
      painter.drawLine(QPointF(6.5, 11.5), QPointF(6.5, 3));
      painter.drawLine(QPointF(12.5, 10), QPointF(12.5, 1.5));
      painter.drawLine(QPointF(6.5, 3), QPointF(12.5, 1.5));
      break;
    }
    case Kind::Other:
      painter.setBrush(QColor(250, 250, 250));
      painter.drawRect(QRectF(3.5, 1.5, 9, 13));
      break;
  }
  return image;
}

// The theme's picture of the first name it has, at exactly size pixels; null when it has none.
QImage ThemeIcon(const QStringList& names, int size) {
  // Null here sends the caller to the built-in drawing, so a missing application is not an error.
  if (!alvora::EnsureGuiApplication()) return {};
  for (const QString& name : names) {
    if (name.isEmpty()) continue;
    const QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) continue;
    // Asked for device pixels at ratio 1: the program places icons in device pixels.
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    if (image.isNull()) continue;
    // A theme may hand back a smaller or non-square picture. It is fitted with its proportions
    // kept and then centred: 48 × 24 for a size of 32 becomes 32 × 16, drawn 8 pixels from the
    // top.
    if (image.size() != QSize(size, size))
      image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    // The temporary painter ends with this statement, so it has let go of the image before the
    // return.
    QPainter(&square).drawImage((size - image.width()) / 2, (size - image.height()) / 2, image);
    return square;
  }
  return {};
}

// Small at a ratio of 1.5 gives 24 pixels, large at 1.25 gives 40; 17.6 rounds to 18. Without an
// application or a screen the ratio stays 1.
int IconSize(UINT flags) {
  const int base = (flags & SHGFI_SMALLICON) ? 16 : 32;
  qreal ratio = 1.0;
  if (alvora::EnsureGuiApplication() && QGuiApplication::primaryScreen())
    ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  return static_cast<int>(std::lround(base * ratio));
}

}  // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT size, UINT flags) {
  constexpr UINT kOffered = SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
  if (!path || !info || size < sizeof(SHFILEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // SHGFI_LARGEICON is 0 and cannot be tested for: large is simply the absence of SHGFI_SMALLICON.
  if ((flags & ~kOffered) || !(flags & SHGFI_ICON)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Cleared only once the arguments are accepted, so a rejected call leaves the record untouched,
  // while a later failure leaves it zeroed with a null hIcon.
  std::memset(info, 0, sizeof *info);
  if (!(flags & SHGFI_USEFILEATTRIBUTES)) {
    // Replaces the caller's attributes, which count only with SHGFI_USEFILEATTRIBUTES.
    attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // the error is GetFileAttributesW's
  }
  std::string posix = alvora::ToPosixPath(path);
  const size_t slash = posix.find_last_of('/');
  const QString name =
      QString::fromStdString(slash == std::string::npos ? posix : posix.substr(slash + 1));
  Kind kind = Kind::Other;
  QStringList names;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = Kind::Folder;
    names = {"folder"};
  } else {
    // By the name alone: the file need not exist, and its contents are not looked at.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The exact icon comes first, then the type's generic one; the name appended below is the last
    // tried before the built-in drawing.
    names = {type.iconName(), type.genericIconName()};
    if (type.name().startsWith("audio/")) {
      kind = Kind::Audio;
      names.append("audio-x-generic");
    } else {
      names.append("text-x-generic");
    }
  }
  const int pixels = IconSize(flags);
  QImage image = ThemeIcon(names, pixels);
  if (image.isNull()) image = BuiltInIcon(kind, pixels);
  info->hIcon = alvora::CreateIconFromImage(image);
  return info->hIcon ? 1 : 0;
}
