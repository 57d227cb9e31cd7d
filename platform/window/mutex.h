// Named mutexes across the user's processes, used to detect a second instance.
#pragma once

#include "platform/base/types.h"

// A handle to the mutex of that name, shared by every process of the user that has it open. When
// another handle to it was already open anywhere (this process included), GetLastError gives
// ERROR_ALREADY_EXISTS after the call, otherwise 0. The name lives as long as any handle to it:
// CloseHandle or the end of the process releases this one. security is ignored; initial
// ownership and waiting are not provided (initial_owner TRUE fails with ERROR_NOT_SUPPORTED,
// WaitForSingleObject answers WAIT_FAILED). A null name makes a mutex nobody else can open.
HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name);
