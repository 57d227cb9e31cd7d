// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/current_sound.h"

#include <cstdio>

#include "app/data_folder.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/file_move.h"
#include "platform/base/text.h"

namespace {

const WCHAR kSoundName[] = u"CurrentAlarmSound";
// Not a CurrentAlarmSound name: a sound that is half made is never found as the current one.
const WCHAR kIncomingName[] = u".IncomingAlarmSound";

// The extension of the path's file name with its full stop, or ".wav" when it has none.
LPCWSTR ExtensionOf(LPCWSTR path) {
  LPCWSTR name = path;
  for (LPCWSTR at = path; *at; ++at)
    if (*at == u'\\') name = at + 1;
  LPCWSTR dot = wcsrchr(name, u'.');
  return dot && dot[1] ? dot : u".wav";
}

// folder + name + extension into out (MAX_PATH units); false when it does not fit.
bool JoinPath(LPWSTR out, LPCWSTR folder, LPCWSTR name, LPCWSTR extension) {
  if (lstrlenW(folder) + lstrlenW(name) + lstrlenW(extension) >= MAX_PATH) return false;
  lstrcpyW(out, folder);
  lstrcatW(out, name);
  lstrcatW(out, extension);
  return true;
}

// Removes the CurrentAlarmSound files of folder but keep (a name without folder, or null), going
// through one listing of the folder: a name that is listed but cannot be deleted as absent (bytes
// that are no UTF-8 do not come back the same) is passed once, not found again for ever. Stops at
// a file that cannot be deleted for another reason.
void RemoveSounds(LPCWSTR folder, LPCWSTR keep) {
  WCHAR pattern[MAX_PATH];
  if (!JoinPath(pattern, folder, kSoundName, u".*")) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    WCHAR path[MAX_PATH];
    if ((keep && lstrcmpW(found.cFileName, keep) == 0) ||
        !JoinPath(path, folder, found.cFileName, u"")) {
      continue;
    }
    if (!DeleteFileW(path) && GetLastError() != ERROR_FILE_NOT_FOUND) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

BOOL SetCurrentSoundFile(HWND owner, LPCWSTR path, BOOL link) {
  WCHAR folder[MAX_PATH];
  if (!GetDataFolder(owner, u"Alvora", folder, TRUE)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  LPCWSTR extension = ExtensionOf(path);
  WCHAR target[MAX_PATH];
  WCHAR incoming[MAX_PATH];
  if (!JoinPath(target, folder, kSoundName, extension) ||
      !JoinPath(incoming, folder, kIncomingName, extension)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  // A sound of the data folder chosen again (Browse into the folder): a copy or a link of it onto
  // itself would destroy it or make a loop, and it is the current sound already.
  if (lstrcmpW(path, target) == 0) return TRUE;

  // Only a regular file that opens for reading: a FIFO would hold the copy for good, and a link to
  // a file that is not there would ring the built-in sound without a word.
  FILE* readable = _wfopen(path, u"rb");
  if (!readable) return FALSE;
  std::fclose(readable);

  DeleteFileW(incoming);
  const BOOL made =
      link ? CreateSymbolicLinkW(incoming, path, 0) : CopyFileW(path, incoming, FALSE);
  if (!made || !MoveFileExW(incoming, target, MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(incoming);
    SetLastError(error);
    return FALSE;
  }
  RemoveSounds(folder, target + lstrlenW(folder));
  return TRUE;
}

void DeleteCurrentSoundFiles(HWND owner) {
  WCHAR folder[MAX_PATH];
  if (GetDataFolder(owner, u"Alvora", folder, FALSE)) RemoveSounds(folder, nullptr);
}
