// SPDX-License-Identifier: GPL-3.0-or-later
// Help topics and web addresses, opened in the programs the desktop shows them with.
#pragma once

#include "platform/base/types.h"

// Opens the help file beside the executable (its path with the extension "html") at the anchor
// topic, such as "dialog_main". Nothing is reported when no viewer starts.
void ShowHelpTopic(LPCWSTR topic);

// Opens address, with its scheme, in the web browser. Nothing is reported when none starts.
void OpenWebAddress(LPCWSTR address);
