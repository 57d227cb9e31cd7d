// SPDX-License-Identifier: GPL-3.0-or-later
// The soft-key menu bar: a bar at the bottom of a dialog's screen (screen.h) with up to two soft
// keys, built from a menu-bar resource (RT_RCDATA, platform/base/resource_formats.h) or from the
// top level of a menu resource.
//
// The bar is a window of its own (class "MenuBar", no title, owned by its parent dialog): its
// GetClientRect gives the bar's height, which is fixed for the life of the bar. The left button
// of the resource is the left soft key, the second the right one. A plain button posts its
// command to the parent as WM_COMMAND (low word the command, high word 0, lParam 0); a drop-down
// button (style TBSTYLE_DROPDOWN) opens the pop-up of its index in the bar's menu, with that
// pop-up's own pop-ups as sub-menus, and an item chosen there is posted the same way. A chosen
// command arrives after the menu has closed, in the parent's message loop.
//
// A dialog has one bar at a time: a new bar for the same parent takes the place of the one before,
// which is destroyed (so switching between two resources is one call). DestroyWindow of the bar
// takes it off the screen; the bar also goes with its parent.
#pragma once

#include "platform/base/types.h"

struct SHMENUBARINFO {
  DWORD cbSize;  // sizeof(SHMENUBARINFO), or 36, the size the program's record had on the handheld
  HWND hwndParent;
  DWORD dwFlags;       // SHCMBF_*
  UINT nToolBarId;     // the menu-bar resource (or, with SHCMBF_HMENU, the menu resource)
  HINSTANCE hInstRes;  // the module of the resources (null: the executable)
  int nBmpId;          // no button images are offered: must be 0
  int cBmpImages;
  HWND hwndMB;     // out: the bar
  COLORREF clrBk;  // with SHCMBF_COLORBK: the bar's background
};
typedef SHMENUBARINFO* PSHMENUBARINFO;

#define SHCMBF_EMPTYBAR 0x0001u       // no keys; nToolBarId is not read
#define SHCMBF_HIDDEN 0x0002u         // the bar is made hidden (ShowWindow shows it)
#define SHCMBF_HIDESIPBUTTON 0x0004u  // accepted: there is no input-panel button
#define SHCMBF_COLORBK 0x0008u
#define SHCMBF_HMENU 0x0010u  // nToolBarId is a menu resource: its top-level items are the keys

// The words of a menu-bar resource (as the resource compiler writes them).
#define I_IMAGENONE 0xFFFE
#define NOMENU 0xFFFF
#define TBSTATE_ENABLED 0x04
#define TBSTYLE_BUTTON 0x00
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10

// Makes the bar and puts it on the parent's screen (setting the parent up with SHInitDialog's
// defaults if it has no screen yet); hwndMB receives it. FALSE with ERROR_INVALID_PARAMETER for a
// null record, another cbSize, a button image or an unknown flag, ERROR_INVALID_WINDOW_HANDLE for a
// parent that is not a top-level window of this thread, ERROR_INVALID_DATA for a resource that is
// not a menu bar, the error of FindResourceW / LoadMenuW / LoadStringW when the bar's resource, its
// menu or a key's text is missing, ERROR_NOT_SUPPORTED off the thread of the Qt application.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
