// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse cursor of the program's windows: the wait cursor shown while a dialog fills itself.
#pragma once

#include "platform/base/types.h"

#define IDC_ARROW reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512))
#define IDC_WAIT reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32514))

// The desktop's own cursor for IDC_ARROW or IDC_WAIT; instance must be null (the program has no
// cursor resources). The handle is shared: SetCursor takes it as often as wanted and nothing frees
// it. Null with ERROR_RESOURCE_NAME_NOT_FOUND for another name or an instance.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Shows the cursor over every window of the program, or none when cursor is null, and answers
// the one shown before. The arrow is the desktop's ordinary cursor, which each widget may change
// (an edit field's text cursor); any other stands over all of them until the arrow comes back.
// A handle that is not one of LoadCursorW changes nothing and answers null with
// ERROR_INVALID_HANDLE.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor shown: the arrow until SetCursor showed another.
HCURSOR GetCursor();
