// SPDX-License-Identifier: GPL-3.0-or-later
// Where a control of a dialog is, for the layouts that move controls to fit the screen.
#pragma once

#include "platform/base/types.h"

// The rectangle of the dialog's control id in the dialog's client coordinates into rect, and the
// control's window; null, with rect emptied, when the dialog has no such control.
HWND GetControlRect(HWND dialog, int id, RECT* rect);
