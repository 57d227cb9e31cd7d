// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/web_launch.h"

#include <string>

#include <sys/stat.h>

#include <QMimeDatabase>
#include <QUrl>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/shell/desktop_open.h"

namespace {

// Reports one failure both ways a caller may look for it: hInstApp is SE_ERR_NOASSOC whatever the
// cause, and the last error tells the causes apart. It writes through info, so info must already
// be checked.
bool Refuse(LPSHELLEXECUTEINFO info, DWORD error) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_NOASSOC));
  SetLastError(error);
  return false;
}

}  // namespace

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  // Fails without Refuse, since a null or wrongly sized structure must not be written to; hInstApp
  // keeps its old value here.
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!info->lpFile || !info->lpFile[0]) return Refuse(info, ERROR_INVALID_PARAMETER);
  // An empty verb counts as none; the comparison is case-sensitive, so "Open" is refused.
  if (info->fMask != 0 ||
      (info->lpVerb && alvora::ToUtf8(info->lpVerb) != "open" && info->lpVerb[0] != 0) ||
      (info->lpParameters && info->lpParameters[0])) {
    return Refuse(info, ERROR_NOT_SUPPORTED);
  }
  std::string url;
  std::string mime;
  // The first character alone decides: a backslash means a document path, anything else must parse
  // as an address with a scheme, so "readme.txt" is refused below.
  if (info->lpFile[0] == u'\\') {
    const std::string path = alvora::ToPosixPath(info->lpFile);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return Refuse(info, ERROR_FILE_NOT_FOUND);
    const QString local = QString::fromStdString(path);
    url = QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded).toStdString();
    mime = QMimeDatabase().mimeTypeForFile(local).name().toStdString();
  } else {
    const QUrl address(QString::fromStdU16String(info->lpFile));
    if (!address.isValid() || address.scheme().isEmpty() || address.isRelative())
      return Refuse(info, ERROR_INVALID_PARAMETER);
    url = address.toString(QUrl::FullyEncoded).toStdString();
    mime = "x-scheme-handler/" + address.scheme().toLower().toStdString();
  }
  if (!alvora::OpenWithDefaultApplication(url, mime)) return Refuse(info, ERROR_NO_ASSOCIATION);
  // By the ShellExecute convention, values above 32 mean success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
  return TRUE;
}
