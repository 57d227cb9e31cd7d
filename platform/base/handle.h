// SPDX-License-Identifier: GPL-3.0-or-later
// Kernel object handles (threads, mutexes, events) and their common close.
#pragma once

#include "platform/base/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Releases the caller's reference; the object goes when the last reference does (a thread's own
// reference lasts until it ends). FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE object);

// Waits for a thread to end or a mutex or event to be signalled. WAIT_FAILED with
// ERROR_INVALID_HANDLE for a handle that is not open or cannot be waited on.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
