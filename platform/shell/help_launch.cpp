// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/help_launch.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <QUrl>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/shell/desktop_open.h"

namespace {

bool IsHelpViewer(LPCWSTR application) {
  const std::string name = alvora::ToUtf8(application);
  // "peghelp.exe" is 11 bytes, so a name with a folder before it already fails here.
  if (name.size() != 11) return false;
  std::string lower;
  // Folds only A to Z by hand, which keeps the match independent of the locale.
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "peghelp.exe";
}

// Follows symbolic links; a folder or a failed stat gives false, so neither is handed to the
// desktop as a help file.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An installed program keeps its help file with its data, <prefix>/share/<name>/, while the
// program asks for it beside its executable in <prefix>/bin/ (where a build tree has it).
std::string InstalledHelpFile(const std::string& asked) {
  const std::filesystem::path path(asked);
  const std::filesystem::path name = path.filename();
  // A path ending in '/' has no file name to search for; the empty result tells the caller there
  // is no second place.
  if (name.stem().empty()) return {};
  const std::filesystem::path folder = path.parent_path();
  // For "/usr/bin/alvora.html", folder is "/usr/bin" and its parent "/usr", to which "share", the
  // stem "alvora" and the full name are added. Normalizing works on the text alone and does not
  // touch the disk.
  return (folder.parent_path() / "share" / name.stem() / name).lexically_normal().string();
}

// The help file of a command line and its anchor; the file empty when neither place holds it.
// The anchor follows the last '#': a folder may hold one, an anchor of the help file never does.
std::string FindHelpFile(const std::u16string& command_line, std::u16string* anchor) {
  std::u16string text = command_line;
  const size_t hash = text.rfind(u'#');
  if (hash != std::u16string::npos) {
    if (anchor) *anchor = text.substr(hash + 1);
    text.resize(hash);
  }
  std::string path = alvora::ToPosixPath(text.c_str());
  if (path.empty() || path[0] != '/') return {};
  if (!IsRegularFile(path)) path = InstalledHelpFile(path);
  if (path.empty() || !IsRegularFile(path)) return {};
  return path;
}

}  // namespace

BOOL alvora::GetHelpFilePath(LPCWSTR command_line, LPWSTR path, DWORD units) {
  const std::string found = command_line ? FindHelpFile(command_line, nullptr) : std::string();
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const std::u16string text = QString::fromStdString(found).toStdU16String();
  if (!path || text.size() + 1 > units) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(text.begin(), text.end(), path);
  path[text.size()] = 0;
  return TRUE;
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, void* process_security,
                    void* thread_security, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, STARTUPINFOW* startup_info,
                    LPPROCESS_INFORMATION process_information) {
  if (!application || !IsHelpViewer(application) || process_security || thread_security ||
      inherit_handles || creation_flags || environment || current_directory || startup_info ||
      process_information) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!command_line || !command_line[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string anchor;
  const std::string path = FindHelpFile(command_line, &anchor);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  if (!anchor.empty()) url.setFragment(QString::fromStdU16String(anchor));
  if (!alvora::OpenWithDefaultApplication(url.toString(QUrl::FullyEncoded).toStdString(),
                                          "text/html")) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  return TRUE;
}
