// SPDX-License-Identifier: GPL-3.0-or-later
// Named mutexes across the user's processes, used to detect a second instance.
#pragma once

#include "platform/base/types.h"

// A handle to the mutex of that name, shared by every process of the user that has it open. When
// another handle to it was already open anywhere (this process included), GetLastError gives
// ERROR_ALREADY_EXISTS after the call, otherwise 0. The name lives as long as any handle to it:
// CloseHandle or the end of the process releases this one. security is ignored; initial
// ownership is not provided (initial_owner TRUE fails with ERROR_NOT_SUPPORTED). A null name
// makes a mutex nobody else can open, which cannot be waited on (WAIT_FAILED). Where we differ:
// the call never blocks for long; an opener stopped in the middle of it (a frozen process) is not
// waited for beyond a quarter of a second, nor is any process that holds the name's file itself
// (`flock -x` on it): after that quarter the name counts as existing (ERROR_ALREADY_EXISTS, a line
// on stderr says so), and the handle can still be waited on and owned as usual.
//
// WaitForSingleObject on a named mutex takes ownership (recursively for the owning thread) within
// the bound, else WAIT_TIMEOUT. Where we differ: while it waits, the thread handles the messages
// other threads and processes send to its windows, so that an owner waiting for one of those
// windows to answer cannot lock the two up; and an owner that ended without releasing gives
// WAIT_OBJECT_0 to the next waiter, never WAIT_ABANDONED.
HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name);

// Gives up one level of the calling thread's ownership. FALSE with ERROR_NOT_OWNER when the thread
// does not own it, ERROR_INVALID_HANDLE for a handle that is not a named mutex.
BOOL ReleaseMutex(HANDLE mutex);
