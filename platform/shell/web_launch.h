// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an address or a document in the program the desktop opens it with (the web browser for
// a web address).
#pragma once

#include "platform/base/types.h"

struct SHELLEXECUTEINFO {
  DWORD cbSize;  // sizeof(SHELLEXECUTEINFO)
  ULONG fMask;   // 0 only
  HWND hwnd;
  LPCWSTR lpVerb;  // null or "open"
  LPCWSTR lpFile;  // an address with its scheme, or a document's path in the program's notation
  LPCWSTR lpParameters;  // null or empty only
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // out: 33 after a start, SE_ERR_NOASSOC when nothing could be started
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HICON hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFO SHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;

#define SE_ERR_NOASSOC 31

// An address ("https://example.org/alvora", "mailto:ann@example.org") goes to the default
// application for its scheme (x-scheme-handler/<scheme>), a document path to the default for its
// file's MIME type (see desktop_open.h); started without a shell, not waited for. TRUE when it was
// started. FALSE with ERROR_INVALID_PARAMETER for a wrong cbSize, no lpFile or an address that
// does not parse, ERROR_NOT_SUPPORTED for a mask, a verb but "open" or parameters (a program
// started with words of ours is not offered), ERROR_FILE_NOT_FOUND for a document that does not
// exist, ERROR_NO_ASSOCIATION when no program on this desktop took it (desktop_open.h). hwnd,
// lpDirectory and nShow change nothing; no box is shown here (the caller tells the user).
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);
