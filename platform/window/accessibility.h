// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears of the program's windows (the AT-SPI bus, through Qt's
// accessibility).
//
// The platform finds most of it itself, for every window class:
// - roles by class and style: a dialog, a check box, a push button (an owner-drawn one too, with
//   a press action), an edit, a combo box with its list, a list box whose items are list items
//   with their selection (an owner-drawn one too), a static text;
// - names from the window text; an edit, combo box or list box without one is labelled by the
//   static text right before it among its siblings (a dialog template's label before its field),
//   as the platform's accessibility does;
// - states from the control (checked, pressed, selected, focused, disabled), and every focus
//   change is announced.
// What only the program knows (a box's day, a painted time, a link) it adds with the calls
// below, in the user's language.
#pragma once

#include "platform/base/types.h"

// The platform's properties are GUIDs; here they are plain numbers.
typedef int MSAAPROPID;
#define PROPID_ACC_NAME 1
#define PROPID_ACC_DESCRIPTION 2
#define PROPID_ACC_ROLE 3

#define OBJID_CLIENT 0xFFFFFFFCu
#define CHILDID_SELF 0u

#define ROLE_SYSTEM_LINK 0x1E

#ifndef S_OK
#define S_OK 0
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#endif

// The platform's dynamic annotation (IAccPropServices::SetHwndPropStr) as a plain call: the name
// (PROPID_ACC_NAME) or description (PROPID_ACC_DESCRIPTION) a screen reader says for the client
// object of a window of this process (object OBJID_CLIENT), or with child 1, 2, ... for the list
// box's item 0, 1, ... A null or empty text takes the annotation away again. A change is
// announced. E_INVALIDARG for another object, property or window, E_FAIL for a window without
// its widget (no display). Application thread only.
HRESULT SetHwndPropStr(HWND window, DWORD object_id, DWORD child_id, MSAAPROPID property,
                       LPCWSTR text);

// IAccPropServices::SetHwndProp with the value as a number instead of a VARIANT, for
// PROPID_ACC_ROLE of a window's client object: ROLE_SYSTEM_LINK makes a static text a link whose
// press action is the click its parent hears (STN_CLICKED). Other roles: E_INVALIDARG.
HRESULT SetHwndProp(HWND window, DWORD object_id, DWORD child_id, MSAAPROPID property, LONG value);
