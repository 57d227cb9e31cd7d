// SPDX-License-Identifier: GPL-3.0-or-later
// Threads, critical sections and Sleep.
#pragma once

#include "platform/base/types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x4u

// security and stack_size are ignored; CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED).
// The handle is waitable and gives the routine's result through GetExitCodeThread.
HANDLE CreateThread(void* security, size_t stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);  // STILL_ACTIVE while it runs
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);

namespace alvora {
// The process's id, kept rather than asked of the system at every call; a forked child has its own.
uint32_t CurrentProcessId();

// Tests run timed procedures at their own pace by replacing what Sleep does in every thread of the
// process; null restores the real wait.
void SetSleepOverride(void (*replacement)(DWORD milliseconds));
}  // namespace alvora

// A recursive lock, as on the platform. The struct is plain data, so a record holding one may be
// cleared while it is not initialised; Initialize allocates, Delete releases.
struct CRITICAL_SECTION {
  void* Impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
