// SPDX-License-Identifier: GPL-3.0-or-later
// PlaySoundW: the system's short sounds by alias. This layer has one sound of its own, a short
// click, for the alias "MenuCommand" and as the default sound.
#pragma once

#include "platform/base/types.h"

#define SND_SYNC 0x00000000u
#define SND_ASYNC 0x00000001u
#define SND_NODEFAULT 0x00000002u
#define SND_MEMORY 0x00000004u
#define SND_LOOP 0x00000008u
#define SND_NOSTOP 0x00000010u
#define SND_PURGE 0x00000040u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// A null sound stops the sound PlaySoundW is playing. A name without SND_FILENAME, SND_MEMORY or
// SND_RESOURCE is an alias; an alias other than "MenuCommand" plays the default sound (the same
// click) unless SND_NODEFAULT. Files, memory images, resources and SND_LOOP are not implemented:
// FALSE with ERROR_CALL_NOT_IMPLEMENTED. A new sound cuts the one playing, unless SND_NOSTOP,
// which then answers FALSE. SND_ASYNC returns once the device is open; otherwise the call returns
// when the sound has been played. FALSE when no device can be opened.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
