// SPDX-License-Identifier: GPL-3.0-or-later
// The held registry key and the one-value read shared by the settings store and the schedule.
#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry.h"

// Opens path below parent (never creates). On success a key already held in *held is closed and
// the new one is held. Answers the registry's error code.
LONG OpenHeldKey(HKEY* held, HKEY parent, LPCWSTR path);

// Creates or opens path below parent (KEY_READ | KEY_WRITE, no class, REG_OPTION_NON_VOLATILE,
// default security), with the same exchange of held keys. Answers the registry's error code.
LONG CreateHeldKey(HKEY* held, HKEY parent, LPCWSTR path);

// Closes the held key, if any, and forgets it.
void CloseHeldKey(HKEY* held);

// Reads one value into a 4-byte buffer of size 4: the query's error code when it fails
// (ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA for a value over 4 bytes), ERROR_INVALID_DATA (13) when it
// succeeds with a type other than REG_DWORD, 0 otherwise. The buffer is written by every
// successful query, whatever the type; callers take a field from it only on 0.
LONG ReadDwordValue(HKEY key, LPCWSTR name, DWORD* buffer);

// One REG_DWORD value of 4 bytes.
LONG WriteDwordValue(HKEY key, LPCWSTR name, DWORD value);
