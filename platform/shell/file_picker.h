// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's open-file picker, on the desktop's file dialog.
#pragma once

#include <functional>

#include "platform/base/types.h"

class QFileDialog;
class QString;

// The picker's record: the platform's open-file record and two fields of the shell's own that
// stay 0. Its size is sizeof(OPENFILENAMEEX) (84 bytes on the handheld, more with 64-bit
// pointers).
struct OPENFILENAMEEX {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs "description\0pattern;pattern\0", ended by a further "\0"
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;     // 1-based; 0 is the first
  LPWSTR lpstrFile;       // in: the initial name or empty; out: the chosen file's full path
  DWORD nMaxFile;         // units of lpstrFile
  LPWSTR lpstrFileTitle;  // out, when given: the chosen file's name
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;  // the dialog's caption; null: "Open"
  DWORD Flags;
  WORD nFileOffset;     // out: where the name starts in lpstrFile
  WORD nFileExtension;  // out: where the extension starts (after its full stop), or 0
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
  DWORD dwSortOrder;
  DWORD ExFlags;
};
typedef OPENFILENAMEEX* LPOPENFILENAMEEX;

#define OFN_READONLY 0x00000001u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

// Shows the desktop's file dialog, modal to the owner's window, with the record's title and
// filters (each pattern matched without regard to letter case, as the handheld's file system
// did). OFN_FILEMUSTEXIST lets only an existing file be chosen. Answers TRUE with the full path in
// the program's notation in lpstrFile (and its name in lpstrFileTitle), FALSE when the user
// cancelled. A file the program's notation cannot carry (its path longer than 259 units or than
// nMaxFile allows, or a name holding a backslash, which the program would read as a separator)
// is refused with a message and the dialog comes again, so the user can choose another; it is
// never cut. FALSE with ERROR_INVALID_PARAMETER for a wrong size or no file buffer,
// ERROR_NOT_SUPPORTED for OFN_ALLOWMULTISELECT, a hook or a template, off the Qt application's
// thread, or without a display anyone sees (the offscreen platform), where nobody could answer.
BOOL GetOpenFileNameEx(LPOPENFILENAMEEX record);

namespace alvora {
// For tests: called in place of running the configured dialog; answers the chosen file's POSIX
// path, or an empty text for a cancel. An empty function restores the real dialog.
void SetFilePickerAnswer(std::function<QString(QFileDialog& dialog)> answer);
}  // namespace alvora
