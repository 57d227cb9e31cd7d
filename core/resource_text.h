// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the program shows, read from the string table in the user's language.
#pragma once

#include "platform/base/types.h"

// Room for the longest text of the string table in any language.
#define RESOURCE_TEXT_UNITS 512

// String id of the string table in buffer (units long, terminated) and the buffer itself. The
// lookup gives the user's language, else English; a text that is in no table comes back empty
// rather than leaving the buffer as it was.
LPCWSTR LoadResourceText(UINT id, LPWSTR buffer, int units);
