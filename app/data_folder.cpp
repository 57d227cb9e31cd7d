// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_folder.h"

#include "app/registration.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/shell/folders.h"

namespace {

// Appends text when the result, with its terminator, fits in MAX_PATH units.
bool Append(LPWSTR buffer, LPCWSTR text) {
  // Neither length counts the terminator, so a sum of MAX_PATH - 1 still fits; on failure the
  // buffer is unchanged.
  if (lstrlenW(buffer) + lstrlenW(text) >= MAX_PATH) return false;
  lstrcatW(buffer, text);
  return true;
}

}  // namespace

// On success the buffer ends in a backslash, so a file name can be appended directly. If only the
// final directory check fails, the path stays in the buffer.
BOOL GetDataFolder(HWND owner, LPCWSTR subfolder, LPWSTR buffer, BOOL create) {
  buffer[0] = 0;
  if (!SHGetSpecialFolderPath(owner, buffer, CSIDL_APPDATA, TRUE)) {
    buffer[0] = 0;
    return FALSE;
  }
  // The folder may take all MAX_PATH - 1 units; then neither a backslash nor "VUQ" fits.
  if (lstrlenW(buffer) >= MAX_PATH - 1) {
    buffer[0] = 0;
    return FALSE;
  }
  AddTrailingBackslash(buffer);
  if (!Append(buffer, u"VUQ\\")) {
    buffer[0] = 0;
    return FALSE;
  }
  // The parent comes first because CreateDirectoryW makes one level at a time. Its result is
  // ignored, since it also fails for an existing folder; the attributes below decide.
  if (create) CreateDirectoryW(buffer, nullptr);
  if (!Append(buffer, subfolder) || !Append(buffer, u"\\")) {
    buffer[0] = 0;
    return FALSE;
  }
  if (create) CreateDirectoryW(buffer, nullptr);
  DWORD attributes = GetFileAttributesW(buffer);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL FindCurrentSoundFile(LPCWSTR folder, LPWSTR name) {
  WCHAR pattern[MAX_PATH];
  lstrcpynW(pattern, folder, MAX_PATH);
  // The folder's own length is tested because lstrcpynW may have cut the copy.
  if (lstrlenW(folder) >= MAX_PATH || !Append(pattern, u"CurrentAlarmSound.*")) return FALSE;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return FALSE;
  // The first match wins, and cFileName carries no folder part.
  lstrcpynW(name, found.cFileName, MAX_PATH);
  FindClose(search);
  return TRUE;
}

BOOL GetCurrentSoundPath(HWND owner, LPWSTR path) {
  WCHAR name[MAX_PATH];
  path[0] = 0;
  // The order matters: path holds the folder while it is searched, and only then takes the name.
  if (!GetDataFolder(owner, u"Alvora", path, FALSE) || !FindCurrentSoundFile(path, name) ||
      !Append(path, name)) {
    path[0] = 0;
    return FALSE;
  }
  return TRUE;
}
