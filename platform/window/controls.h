// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in controls: button (push button, check box, radio button, group box), static
// text, edit field, list box and combo box, as the classes "BUTTON", "STATIC", "EDIT", "LISTBOX"
// and "COMBOBOX" (names compare without regard to letter case). Each is a Qt widget; the controls
// work on the thread of the Qt application. Notifications go to the parent as WM_COMMAND with
// MAKEWPARAM(control id, code) and the control's window as lParam, for what the user does; the
// control messages below do not notify, except that a BS_AUTOCHECKBOX flips its own check mark
// before its BN_CLICKED.
#pragma once

#include "platform/base/types.h"

#define WC_BUTTONW u"BUTTON"
#define WC_STATICW u"STATIC"
#define WC_EDITW u"EDIT"
#define WC_LISTBOXW u"LISTBOX"
#define WC_COMBOBOXW u"COMBOBOX"

// Buttons.
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_GROUPBOX 0x0007u
#define BS_OWNERDRAW 0x000Bu
#define BS_TYPEMASK 0x000Fu
#define BS_LEFT 0x0100u
#define BS_RIGHT 0x0200u
#define BS_CENTER 0x0300u
#define BS_NOTIFY 0x4000u

#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_CLICK 0x00F5u

#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u

#define BN_CLICKED 0

// Owner-drawn buttons (BS_OWNERDRAW). The button paints nothing of its own but the background,
// the brush its parent answers to WM_CTLCOLORBTN; the parent draws the rest on WM_DRAWITEM
// (wParam the control id, lParam a DRAWITEMSTRUCT), in device pixels. itemAction tells what
// happened: ODA_DRAWENTIRE when the button has to be drawn anew (shown, invalidated, resized),
// ODA_FOCUS when it gained or lost the keyboard focus and ODA_SELECT when it was pressed or
// released; for the last two the earlier drawing is still there, so that a focus rectangle drawn
// with DrawFocusRect is toggled. itemState carries ODS_FOCUS and ODS_SELECTED as they are now
// and ODS_DISABLED. A click is BN_CLICKED, as for a push button.
#define WM_DRAWITEM 0x002B

#define ODT_BUTTON 4

#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u

#define ODS_SELECTED 0x0001u
#define ODS_DISABLED 0x0004u
#define ODS_FOCUS 0x0010u

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// Static text.
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
// A picture instead of a text: the icon (SS_ICON) or bitmap (SS_BITMAP) resource of the module that
// the control's title names, by number as a dialog template gives it (the title is then the two
// units 0xFFFF and the number) or by name. The icon is drawn at the control's size, the bitmap at
// its own size in logical pixels (so scaled with the screen); neither resizes the control. A
// resource that cannot be loaded leaves the control empty.
#define SS_ICON 0x0003u
#define SS_BITMAP 0x000Eu
#define SS_TYPEMASK 0x001Fu
#define SS_NOTIFY 0x0100u
#define STN_CLICKED 0
// A bitmap static's picture replaced (wParam IMAGE_BITMAP, lParam the HBITMAP, drawn pixel for
// device pixel, unlike the template's); the answer is the picture set before by this message, or
// null. The static does not take the bitmap over: its caller deletes it after the static is gone or
// shows another.
#define STM_SETIMAGE 0x0172u

// Edit fields.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_PASSWORD 0x0020u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_NUMBER 0x2000u

#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CFu

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300

// List boxes. A sorted list (LBS_SORT) keeps its texts in this order: unit by unit without regard
// to letter case, so that a text comes before every longer text that begins with it; a text equal
// to one already there but for case goes after it. Adding to a long sorted list finds the place
// by halving.
//
// An owner-drawn list (LBS_OWNERDRAWFIXED) paints nothing of its own but its parent's brush
// (WM_CTLCOLORLISTBOX): the parent draws each visible item on WM_DRAWITEM (ODT_LISTBOX) in the
// list's device pixels, clipped to the item's rectangle. All items are as high as the parent
// writes into itemHeight of the one WM_MEASUREITEM (ODT_LISTBOX, itemID 0) that the list sends
// when it is created, before it is shown. itemAction is ODA_DRAWENTIRE when the item has to be
// drawn anew (shown, scrolled, the items changed, InvalidateRect), ODA_SELECT when only its
// selection changed and ODA_FOCUS when the focus rectangle comes or goes; for the last two the
// earlier drawing is still there, so that DrawFocusRect toggles. A new choice, the user's or
// LB_SETCURSEL's, is drawn at once in this order: the old item loses its focus, then its
// selection; the new one gains its selection, then its focus. itemState carries ODS_SELECTED and
// ODS_FOCUS as they are now; itemData is the item's data word. An item has its text whether or not
// LBS_HASSTRINGS is given (where we differ: without it the platform kept only the data word).
//
// A list keeps the height it is given, as with LBS_NOINTEGRALHEIGHT: the item at the bottom may
// show in part. LBN_SELCHANGE (with LBS_NOTIFY) tells what the user chose, never a change by a
// message. Adding and removing items draw the list entire once, at the next paint; WM_SETREDRAW
// FALSE holds even that until WM_SETREDRAW TRUE.
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_HASSTRINGS 0x0040u
#define LBS_NOINTEGRALHEIGHT 0x0100u

#define LB_ADDSTRING 0x0180u
#define LB_INSERTSTRING 0x0181u
#define LB_DELETESTRING 0x0182u
#define LB_RESETCONTENT 0x0184u
#define LB_SETCURSEL 0x0186u
#define LB_GETCURSEL 0x0188u
#define LB_GETTEXT 0x0189u
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_FINDSTRINGEXACT 0x01A2u
#define LB_GETITEMDATA 0x0199u
#define LB_SETITEMDATA 0x019Au
#define LB_GETTOPINDEX 0x018Eu
#define LB_SETTOPINDEX 0x0197u
#define LB_GETITEMRECT 0x0198u
#define LB_GETITEMHEIGHT 0x01A1u
// wParam the number of items and lParam the bytes of text to make room for; answers the number
// of items there is room for, or LB_ERRSPACE.
#define LB_INITSTORAGE 0x01A8u

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// Owner drawing of list and combo boxes: the item's height is asked once with WM_MEASUREITEM
// (wParam the control id, lParam the record); the parent writes itemHeight and answers TRUE.
// Left as it came (the height of a line of the list's font) when the parent answers FALSE.
#define WM_MEASUREITEM 0x002C

#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

// Combo boxes. CBS_DROPDOWNLIST has no edit field: the choice is made in the list alone, and
// CBN_SELCHANGE tells the user's choice (not CB_SETCURSEL's).
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_SORT 0x0100u

#define CB_GETEDITSEL 0x0140u
#define CB_LIMITTEXT 0x0141u
#define CB_SETEDITSEL 0x0142u
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_SETCURSEL 0x014Eu
#define CB_SHOWDROPDOWN 0x014Fu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CB_FINDSTRINGEXACT 0x0158u

#define CB_OKAY 0
#define CB_ERR (-1)

// CBN_SETFOCUS and CBN_KILLFOCUS tell that the focus came into or left the combo box, its edit
// field and its open list taken together: opening the list (CB_SHOWDROPDOWN or the user) and
// closing it again moves no focus out of the box. Leaving the window (another window comes to
// the front) takes the focus too.
//
// In a box with an edit field, Up, Down, Page Up and Page Down and the wheel over the box reach
// its procedure as WM_KEYDOWN (VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT) and WM_MOUSEWHEEL, list open or
// closed. The box's own procedure steps from the entry whose text the field holds (else from the
// one the open list highlights, else from before the first) and tells CBN_SELCHANGE; a program
// that subclasses the box may step its own way. CB_SETCURSEL also highlights the entry in an
// open list.
#define CBN_SELCHANGE 1
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
