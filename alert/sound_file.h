// SPDX-License-Identifier: GPL-3.0-or-later
// The custom alarm sound's file, found and read within a bound of time. The file may be a link
// into a network mount that has stalled, and every step that touches it (the look-up of the data
// folder, the open, each read) could then wait without end; a ring must not. So each step runs on
// a helper thread and the caller waits for it only so long; a helper that is still stuck keeps
// every later attempt from starting another one until it has come back.
#pragma once

#include "platform/base/types.h"

// How long the caller waits for one step, and the largest file read as a sound (about six minutes
// of CD-quality sound; anything larger gives way to the built-in sound).
#define SOUND_FILE_BOUND_MS 1500
#define SOUND_FILE_MAX_BYTES (64u * 1024u * 1024u)

// The whole file at path, in one block the caller releases with std::free, and its size; null
// when it is not a regular file, cannot be read, is larger than SOUND_FILE_MAX_BYTES, or was not
// read within the bound.
BYTE* LoadSoundFile(LPCWSTR path, DWORD* size);

// GetCurrentSoundPath within the bound: FALSE, with path empty, when no custom sound is set or
// the look-up did not come back in time.
BOOL FindCurrentSound(HWND owner, LPWSTR path);
