// SPDX-License-Identifier: GPL-3.0-or-later
// Menus: the items of a menu bar or a pop-up with their command numbers, texts, separators, states
// and pop-ups, built in code or loaded from a MENU resource.
//
// An item is addressed either by its command number (MF_BYCOMMAND, the default), searched depth
// first through the pop-ups as well, or by its zero-based position in the menu (MF_BYPOSITION).
// A pop-up belongs to the item that holds it: destroying a menu destroys its pop-ups with it.
// Handles are never reused, so a destroyed menu answers ERROR_INVALID_MENU_HANDLE.
// Menus may be built on any thread; showing one (TrackPopupMenuEx, soft keys) is the window
// thread's business.
#pragma once

#include "platform/base/types.h"

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u

#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
typedef TPMPARAMS* LPTPMPARAMS;

// An empty menu bar or pop-up; there is no difference between the two here except the name.
HMENU CreateMenu();
HMENU CreatePopupMenu();

// Adds an item at the end. flags: MF_STRING (text, command id_or_popup), MF_SEPARATOR (no text,
// command 0), MF_POPUP (id_or_popup is the HMENU of a pop-up that has no other owner yet), each
// with MF_GRAYED/MF_DISABLED and MF_CHECKED. FALSE with ERROR_INVALID_MENU_HANDLE for a menu
// (or pop-up) that is not open, ERROR_INVALID_PARAMETER for a pop-up that already belongs to an
// item, to the menu itself or to one of its own pop-ups, and for a null text of a string item;
// ERROR_CALL_NOT_IMPLEMENTED for picture (MF_BITMAP) and owner-drawn (MF_OWNERDRAW) items.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
// As AppendMenuW, in front of the item that position names (with MF_BYPOSITION its index, else
// its command number; a position of -1 or past the end appends). A command that does not exist
// fails with ERROR_INVALID_PARAMETER.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
// Removes the item; DeleteMenu also destroys a pop-up it held, RemoveMenu leaves the pop-up open
// and free to be appended elsewhere. FALSE with ERROR_INVALID_PARAMETER for no such item.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// The pop-up of the item at position, or null when the item is no pop-up or does not exist.
HMENU GetSubMenu(HMENU menu, int position);
// -1 with ERROR_INVALID_MENU_HANDLE for a menu that is not open.
int GetMenuItemCount(HMENU menu);
// The command number of the item at position: 0 for a separator, 0xFFFFFFFF for a pop-up or no
// such item.
UINT GetMenuItemID(HMENU menu, int position);
// Copies the item's text into buffer, at most max_units − 1 units, terminated; answers the units
// copied. With a null buffer answers the length of the whole text. 0 for no such item.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_units, UINT flags);
// The item's MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP and MF_SEPARATOR bits; for a pop-up
// also its item count in the high byte of the low word. 0xFFFFFFFF for no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// enable is MF_ENABLED, MF_GRAYED or MF_DISABLED with MF_BYCOMMAND or MF_BYPOSITION. Answers the
// item's previous MF_GRAYED | MF_DISABLED bits, or 0xFFFFFFFF for no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT enable);
// check is MF_CHECKED or MF_UNCHECKED with MF_BYCOMMAND or MF_BYPOSITION. Answers the previous
// MF_CHECKED bit, or 0xFFFFFFFF for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);

// Destroys the menu and every pop-up it holds. A pop-up that still belongs to an item is not
// destroyed on its own: FALSE with ERROR_INVALID_PARAMETER (destroy its owner, or RemoveMenu it
// first). FALSE with ERROR_INVALID_MENU_HANDLE for a menu that is not open.
BOOL DestroyMenu(HMENU menu);

// Builds the menu of a MENU resource of the module (a number with MAKEINTRESOURCE or a name).
// The top level becomes a menu whose pop-ups are pop-up menus, with every command number, text,
// separator and grayed or checked state of the resource. The caller destroys it with
// DestroyMenu. Null with the error of FindResourceW when there is no such menu, and
// ERROR_INVALID_DATA when its bytes are not a menu.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);

// Shows the pop-up at (x, y) in screen pixels and waits, running the window thread's event loop
// (the thread's windows keep getting their messages), until the user picks an item or dismisses
// the menu. Without TPM_RETURNCMD the picked command is posted to owner as WM_COMMAND (low word
// the command, high word 0, lParam 0) and the answer is TRUE; with it the answer is the command
// (0 when nothing was picked) and nothing is posted. Alignment flags and params are accepted and
// the desktop places the menu. 0 with ERROR_INVALID_MENU_HANDLE for a menu that is not open,
// ERROR_INVALID_WINDOW_HANDLE for an owner that is not a window of this process (not needed
// with TPM_RETURNCMD), ERROR_NOT_SUPPORTED off the thread of the Qt application.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
