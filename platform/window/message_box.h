// SPDX-License-Identifier: GPL-3.0-or-later
// The modal message box. On a real display it is a Qt window; while it is up the thread's message
// loop keeps running (posted and sent messages and timers reach their windows), and no other
// window of the process takes input. Where no one can see it (the offscreen platform, or no Qt
// application at all) it waits for no one: its caption and text go to stderr and it answers its
// default button at once.
#pragma once

#include "platform/base/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_APPLMODAL 0x00000000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// The id of the button that closed the box (closing it by its frame or Escape gives IDCANCEL
// where there is a Cancel button, IDOK for MB_OK). Without a display, the default button's id
// (the first of the set, the second with MB_DEFBUTTON2) after a line "caption: text" on stderr.
// 0 with ERROR_NOT_SUPPORTED for a button set other than those above, or when called on a thread
// other than the Qt application's while a display is in use.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace alvora {
// For tests that drive boxes on the offscreen platform: while set, a box there is the real Qt
// window (found as QApplication::activeModalWidget) instead of a line on stderr.
void ShowMessageBoxesOffscreen(bool shown);
}  // namespace alvora
