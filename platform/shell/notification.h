// SPDX-License-Identifier: GPL-3.0-or-later
// The notification bubble: a small always-on-top window with a title, an icon, an HTML text and
// the two soft keys of a menu, and the tray icon that stands for it while it is hidden.
//
// A notification is known by its class and id. While it exists it is either on screen (the
// bubble) or in the tray: a tray icon where the desktop has a tray, otherwise a small
// always-on-top button window; either reopens the bubble. The window given as hwndSink hears of
// it by WM_NOTIFY (wParam the id, lParam an NMSHN):
//   SHNN_SHOW     each time the bubble comes up: added without SHNF_STRAIGHTTOTRAY, or reopened
//                 from the tray;
//   SHNN_DISMISS  each time it leaves: hidden by the user (close button, Escape, the desktop's
//                 close), after a soft-key command, after csDuration ran out (fTimeout TRUE), and
//                 once when the notification is removed, whether it was on screen or in the tray.
// A soft-key or menu command arrives as WM_COMMAND (low word the command, high word 0, lParam 0)
// before the dismissal notice of the bubble it closed. Notices are delivered by the window
// thread's message loop, never from inside SHNotificationAdd or SHNotificationRemove, in the order
// they arose.
//
// While the bubble is on screen and the session is locked, the desktop's notification service (a
// lock screen that shows notifications) has a copy of it with the soft keys as actions, which act
// as the keys do; its closing by the user hides the bubble (see notification_mirror.h).
//
// All calls belong to the thread of the Qt application (the program's window thread); other
// threads are refused with ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/base/types.h"
#include "platform/window/message.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID CLSID;
typedef const CLSID* REFCLSID;

enum SHNP {
  SHNP_INFORM = 0x1B1,  // a bubble
  SHNP_ICONIC = 0x1B2,  // only the tray icon, as SHNF_STRAIGHTTOTRAY
};

#define SHNF_STRAIGHTTOTRAY 0x00000001u  // no bubble at first: the notification starts in the tray
#define SHNF_FORCEMESSAGE 0x00000008u    // the bubble comes up and takes the focus
#define SHNF_DISPLAYON 0x00000010u       // ask the desktop to wake the screen when it comes up
#define SHNF_SILENT 0x00000020u          // no sound of the bubble's own (it never makes one here)
#define SHNF_HASMENU 0x00000040u         // skm.hMenu gives the soft keys
#define SHNF_TITLETIME 0x00000080u       // the title shows the local time, kept current

#define SHNN_LINKSEL (-1000)
#define SHNN_DISMISS (-1001)
#define SHNN_SHOW (-1002)

// The soft keys: item 0 of the menu's top level is the left key, item 1 the right key. A key
// whose item is a pop-up drops that pop-up down (with its own pop-ups as sub-menus); a key whose
// item is a command sends it. Items after the second are not shown.
struct SOFTKEYMENU {
  HMENU hMenu;
};

struct SHNOTIFICATIONDATA {
  DWORD cbStruct;    // sizeof(SHNOTIFICATIONDATA); a smaller record is refused
  DWORD dwID;        // with clsid, names the notification
  SHNP npPriority;   // SHNP_INFORM or SHNP_ICONIC
  DWORD csDuration;  // seconds on screen before it goes to the tray; 0 or 0xFFFFFFFF: no limit
  HICON hicon;       // shown in the bubble and as the tray icon; copied, the caller keeps it
  DWORD grfFlags;    // SHNF_*
  CLSID clsid;
  HWND hwndSink;     // receives the notices and commands
  LPCWSTR pszHTML;   // rich text (the HTML subset Qt renders); copied
  LPCWSTR pszTitle;  // copied
  LPARAM lParam;     // handed back in every NMSHN
  SOFTKEYMENU skm;   // with SHNF_HASMENU; the menu is read when the bubble is built
};
typedef SHNOTIFICATIONDATA* PSHNOTIFICATIONDATA;
// The program allocates the record with 88 bytes, which is its size on a 64-bit build.
static_assert(sizeof(void*) != 8 || sizeof(SHNOTIFICATIONDATA) == 88);

// The WM_NOTIFY record of a notice: hdr.hwndFrom null, hdr.idFrom the notification's id,
// hdr.code SHNN_*, lParam the notification's lParam. It lives for the length of the WM_NOTIFY.
struct NMSHN {
  NMHDR hdr;
  LPARAM lParam;
  DWORD dwReturn;
  union {
    BOOL fTimeout;  // SHNN_DISMISS: TRUE when csDuration ran out
    POINT pt;       // SHNN_SHOW: the bubble's top left corner on the screen
  };
};

// Adds the notification and shows its bubble (or puts it straight in the tray). The record and
// its texts are copied; the menu is read at once. ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for
// a null or short record, ERROR_ALREADY_EXISTS for a class and id already added,
// ERROR_INVALID_MENU_HANDLE for SHNF_HASMENU with a menu that is not open, ERROR_NOT_SUPPORTED
// off the window thread or when no Qt application can be made.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);

// Removes the notification: its bubble or tray icon goes, and the sink gets one SHNN_DISMISS.
// ERROR_SUCCESS, ERROR_NOT_FOUND for no such notification, ERROR_INVALID_PARAMETER for a null
// class, ERROR_NOT_SUPPORTED off the window thread.
LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id);
