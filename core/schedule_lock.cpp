// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/schedule_lock.h"

#include <cstdio>

#include "platform/base/handle.h"
#include "platform/window/mutex.h"

namespace {

// A named mutex keeps the schedule steps of separate processes apart, while held_lock remembers
// the handle this process took, so that a release acts once whichever of the two release calls
// comes first.
HANDLE held_lock = nullptr;

}  // namespace

HANDLE TakeScheduleLock() {
  return TakeScheduleLockWithin(kScheduleLockWaitMs);
}

HANDLE TakeScheduleLockWithin(DWORD wait_ms) {
  // A nested take gets null, so its own release does nothing and the outer step keeps the lock.
  if (held_lock) return nullptr;  // the step already under way holds it
  HANDLE lock = CreateMutexW(nullptr, FALSE, SCHEDULE_MUTEX_NAME);
  if (!lock) {
    std::fputs("alvora: the schedule lock cannot be made; going on without it\n", stderr);
    return nullptr;
  }
  if (WaitForSingleObject(lock, wait_ms) != WAIT_OBJECT_0) {
    std::fputs("alvora: another run of the program holds the schedule; going on without it\n",
               stderr);
    CloseHandle(lock);
    return nullptr;
  }
  held_lock = lock;
  return lock;
}

void ReleaseScheduleLock(HANDLE lock) {
  if (!lock || lock != held_lock) return;
  ReleaseMutex(lock);
  CloseHandle(lock);
  held_lock = nullptr;
}

void ReleaseHeldScheduleLock() {
  ReleaseScheduleLock(held_lock);
}
