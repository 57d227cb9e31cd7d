// SPDX-License-Identifier: GPL-3.0-or-later
// Files in the program's path notation. The program writes paths with backslashes from the root
// ("\home\ann\.local\share\alvora\CurrentAlarmSound.wav"); these calls translate at the boundary,
// '\' to '/', and nothing else: no drive letters, no environment expansion, no shell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/types.h"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// stdio on a translated path; mode as for fopen ("rb", "wb"). Where we differ: a mode that only
// reads opens regular files alone and never waits in the open; a folder, FIFO, socket or device
// node (also behind a symbolic link) gives null with ERROR_ACCESS_DENIED. The program reads only
// files it plays, and such a node could hold a read for good.
FILE* _wfopen(LPCWSTR path, LPCWSTR mode);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
// FALSE with ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND when its parent
// does not. Made with mode 0700.
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists);

// The pattern is a folder and a last component with '*' and '?' (case-insensitive, as the
// platform's file system). "." and ".." are never reported. Where we differ: an entry whose name
// is not UTF-8 (or is MAX_PATH units or longer) is left out, as no UTF-16 name would open it.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when
// the folder is missing.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);  // FALSE, ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE find);

namespace alvora {
// For platform/ and tools/: the translation itself, both ways, as UTF-8 POSIX paths.
std::string ToPosixPath(LPCWSTR path);
std::u16string FromPosixPath(const std::string& path);
// A search over entries listed by other platform code (the storage cards), handed out first into
// data and then by FindNextFileW, ended by FindClose. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND for no entries.
HANDLE StartListedSearch(std::vector<WIN32_FIND_DATAW> entries, LPWIN32_FIND_DATAW data);
}  // namespace alvora
