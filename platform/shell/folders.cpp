// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/folders.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

// One of the user's named folders from $XDG_CONFIG_HOME/user-dirs.dirs, where lines read
// XDG_MUSIC_DIR="$HOME/Music": a path relative to $HOME or an absolute one. Any other form is
// not followed (the file is the user's, but only these two forms are defined).
std::string UserDir(const std::string& key, const std::string& fallback) {
  const std::string home = alvora::HomeDir();
  std::ifstream file(alvora::ConfigHomeDir() + "/user-dirs.dirs");
  std::string line;
  std::string found;
  // A missing file ends the loop at once and leaves the fallback. Where a key appears more than
  // once, the last usable line wins.
  while (std::getline(file, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The "=" is part of the comparison, so a longer key that merely begins with this one does not
    // match.
    if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(start + key.size() + 1);
    // The size check keeps a single quote mark from counting as both the opening and the closing
    // one. Anything after the closing quote, even a space, makes the line unusable.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // "$HOME" must end there or be followed by a slash, so "$HOMEWORK/a" is not taken. With the
    // home /home/ann, "$HOME/Music" gives /home/ann/Music.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  return found.empty() ? home + "/" + fallback : found;
}

// Only names the place and says whether it may be made; whether it exists is left to the caller.
bool FolderPath(int folder, std::string* path, bool* may_create) {
  *may_create = true;
  switch (folder) {
    case CSIDL_STARTUP:
      *path = alvora::ConfigHomeDir() + "/autostart";
      return true;
    case CSIDL_APPDATA:
      *path = alvora::DataHomeDir();
      return true;
    case CSIDL_PERSONAL:
      *path = UserDir("XDG_DOCUMENTS_DIR", "Documents");
      return true;
    case CSIDL_MYMUSIC:
      *path = UserDir("XDG_MUSIC_DIR", "Music");
      return true;
    case CSIDL_WINDOWS:
      *path = "/usr/share/sounds";
      *may_create = false;
      return true;
    case CSIDL_PROFILE:
      *path = alvora::HomeDir();
      *may_create = false;
      return true;
    default:
      return false;
  }
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as one. Any failure of stat reads as
  // no folder.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
  std::string posix;
  bool may_create = false;
  if (!path || !FolderPath(folder, &posix, &may_create)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  // An existing folder passes whatever create says. MakeDirs runs only when the caller asks for it
  // and FolderPath allows it.
  if (!IsFolder(posix) && !(create && may_create && alvora::MakeDirs(posix, 0700))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::u16string text = alvora::FromPosixPath(posix);
  // Measured after the folder step, so a folder just made stays even when its path does not fit.
  if (text.size() + 1 > MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // lstrcpyW knows no buffer size and relies on the check above.
  lstrcpyW(path, text.c_str());
  return TRUE;
}
