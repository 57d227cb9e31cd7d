// SPDX-License-Identifier: GPL-3.0-or-later
// Help topics and web addresses, opened in the programs the desktop shows them with.
#pragma once

#include "platform/base/types.h"

// Opens the help file beside the executable (its path with the extension "html") at the anchor
// topic, such as "dialog_main". When nothing on the desktop shows it, a box over the active window
// names the guide's file to open by hand; a guide that is not installed is said as well.
void ShowHelpTopic(LPCWSTR topic);

// Opens address, with its scheme, in the web browser. When none takes it, a box over the active
// window gives the address to open by hand.
void OpenWebAddress(LPCWSTR address);
