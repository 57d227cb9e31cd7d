// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/thread.h"

namespace {

// Runs threads through CreateThread and checks their exit codes, waits, handles, ids, last error
// and locking. The thread routines report back through their exit code, which a test reads once
// WaitForSingleObject has seen the thread end. WaitForGate threads share the gate: a test sets it
// to 0 to hold such a thread or to 1 to let it through, and does so before creating it. The id
// tests fork as well and pass each process's verdict up as an exit status.
std::atomic<int> gate{0};

DWORD WINAPI WaitForGate(LPVOID parameter) {
  while (gate.load() == 0) Sleep(1);
  // The cast goes through uintptr_t because a 64-bit pointer does not convert directly to the
  // narrower DWORD.
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST(Threads, ExitCodeIsStillActiveUntilTheRoutineReturns) {
  gate = 0;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGate, reinterpret_cast<LPVOID>(7), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0xDEADBEEF;
  // The closed gate still holds the thread, so STILL_ACTIVE and the timeout below do not depend on
  // timing.
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  gate = 1;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
}

// The kept ids are the system's own: per thread, and anew in a forked child (and its child), also
// when the thread that forks had its id kept before.
bool IdsAreTheSystems() {
  return GetCurrentThreadId() == static_cast<DWORD>(syscall(SYS_gettid)) &&
         alvora::CurrentProcessId() == static_cast<uint32_t>(getpid());
}

// In a child: 0 when its ids and those of a grandchild are right.
int CheckForkedIds() {
  // This first check reads the ids before the fork, so a kept value would be copied into the
  // grandchild and show there as wrong.
  if (!IdsAreTheSystems()) return 1;
  const pid_t grandchild = fork();
  // _exit ends the forked copy at once: it neither runs on into the tests nor flushes buffers
  // copied from its parent.
  if (grandchild == 0) _exit(IdsAreTheSystems() ? 0 : 1);
  int status = 0;
  if (grandchild < 0 || waitpid(grandchild, &status, 0) != grandchild) return 2;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 3;
  return IdsAreTheSystems() ? 0 : 4;
}

DWORD WINAPI ForkAndCheck(LPVOID) {
  if (!IdsAreTheSystems()) return 10;
  const pid_t child = fork();
  if (child == 0) _exit(CheckForkedIds());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 11;
  if (!WIFEXITED(status)) return 12;
  // The two results add up: child status 3 with wrong ids here afterwards gives 23, and 0 means
  // both were right.
  return static_cast<DWORD>(WEXITSTATUS(status)) + (IdsAreTheSystems() ? 0 : 20);
}

TEST(Threads, ProcessAndThreadIdsAreTheSystemsAlsoAfterAFork) {
  ASSERT_TRUE(IdsAreTheSystems());
  const DWORD main_id = GetCurrentThreadId();
  HANDLE thread = CreateThread(nullptr, 0, ForkAndCheck, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0xDEADBEEF;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0u) << "1-4: in the child, 10-12: the fork, 20+: the forking thread after it";
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(main_id, GetCurrentThreadId());
  EXPECT_EQ(CheckForkedIds(), 0) << "forked from the main thread";
}

TEST(Threads, ClosedAndUnknownHandlesAreRefused) {
  gate = 1;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGate, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  ASSERT_TRUE(CloseHandle(thread));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD code = 0xDEADBEEF;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  // A refused call leaves the caller's variable as it was.
  EXPECT_EQ(code, 0xDEADBEEFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x3), 0), WAIT_FAILED);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(CreateThread(nullptr, 0, WaitForGate, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Threads, LastErrorIsPerThread) {
  SetLastError(11);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        SetLastError(99);
        // The value travels out as the exit code, since no other thread can read this thread's
        // last error.
        return GetLastError();
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 99u);
  // Still 11 only if the successful wait and exit code calls above left this thread's error alone
  // too.
  EXPECT_EQ(GetLastError(), 11u);
  CloseHandle(thread);
}

CRITICAL_SECTION counter_lock;
long counter = 0;

DWORD WINAPI CountUnderLock(LPVOID) {
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(&counter_lock);
    EnterCriticalSection(&counter_lock);  // recursive, as the platform's is
    ++counter;
    // This only undoes the inner entry; other threads stay out until the second leave.
    LeaveCriticalSection(&counter_lock);
    LeaveCriticalSection(&counter_lock);
  }
  return 1;
}

TEST(CriticalSection, IsRecursiveAndExcludes) {
  InitializeCriticalSection(&counter_lock);
  HANDLE threads[4];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, CountUnderLock, nullptr, 0, nullptr);
  for (HANDLE t : threads) {
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  // Four threads of 10000 rounds each; a lost increment would make it less. All have been waited
  // for, so reading without the lock is no race.
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&counter_lock);
  EXPECT_EQ(counter_lock.Impl, nullptr);
}

}  // namespace
