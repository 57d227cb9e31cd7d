// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/help_launch.h"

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

}  // namespace

BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, void* process_security,
                    void* thread_security, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, STARTUPINFOW* startup_info,
                    LPPROCESS_INFORMATION process_information) {
  // Arguments this call can't honour are refused rather than ignored, so a caller never takes TRUE
  // to mean they were applied.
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
  // The anchor follows the last '#': a folder may hold one, an anchor of the help file never does.
  std::u16string text = command_line;
  std::u16string anchor;
  const size_t hash = text.rfind(u'#');
  if (hash != std::u16string::npos) {
    // The anchor is copied before resize cuts it off. "\a#b\x.html#top" splits into "\a#b\x.html"
    // and "top".
    anchor = text.substr(hash + 1);
    text.resize(hash);
  }
  std::string path = alvora::ToPosixPath(text.c_str());
  // Only absolute paths go on; a relative one would depend on the process's current folder.
  if (path.empty() || path[0] != '/') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The place asked for wins, and the installed one is tried only when no regular file is there.
  // Its path is built without looking at the disk, hence the second check.
  if (!IsRegularFile(path)) path = InstalledHelpFile(path);
  if (path.empty() || !IsRegularFile(path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  // The fragment is set apart from the path because fromLocalFile takes '#' as part of a file
  // name; encoded, that one becomes "%23" and only the anchor's stays a separator.
  if (!anchor.empty()) url.setFragment(QString::fromStdU16String(anchor));
  if (!alvora::OpenWithDefaultApplication(url.toString(QUrl::FullyEncoded).toStdString(),
                                          "text/html")) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
