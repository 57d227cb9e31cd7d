// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/kernel_object.h"

namespace {

// Runs routines on detached std::threads and offers waiting, sleeping and recursive locks in the
// platform's manner. CreateThread shares one object between the new thread and the returned
// handle; the thread stores its result there through Finish, which releases those blocked in Wait
// and lets GetExitCodeThread see the code. One mutex guards the result and the done flag together.
// Sleep and the critical sections are independent of these objects.
class ThreadObject : public alvora::KernelObject {
 public:
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock guard(lock_);
    auto finished = [this] { return done_; };
    if (milliseconds == INFINITE) {
      ended_.wait(guard, finished);
      return WAIT_OBJECT_0;
    }
    // The predicate is tested first, so a finished thread answers at once and a wait of 0 merely
    // polls.
    return ended_.wait_for(guard, std::chrono::milliseconds(milliseconds), finished) ? WAIT_OBJECT_0
                                                                                     : WAIT_TIMEOUT;
  }

  void Finish(DWORD code) {
    std::lock_guard guard(lock_);
    exit_code_ = code;
    done_ = true;
    ended_.notify_all();
  }

  DWORD ExitCode() {
    std::lock_guard guard(lock_);
    // A routine that itself returns 259 looks as if it were still running here; Wait tells the two
    // apart.
    return done_ ? exit_code_ : STILL_ACTIVE;
  }

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

}  // namespace

HANDLE CreateThread(void* /*security*/, size_t /*stack_size*/, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  // The thread keeps its own reference, so the object outlives every CloseHandle of its handle.
  std::mutex id_lock;
  std::condition_variable id_ready;
  DWORD new_id = 0;
  try {
    std::thread([object, start, parameter, &id_lock, &id_ready, &new_id] {
      {
        std::lock_guard guard(id_lock);
        new_id = GetCurrentThreadId();
        // Notifying under the lock keeps CreateThread from returning, and so destroying these
        // locals, during the call.
        id_ready.notify_all();
      }
      object->Finish(start(parameter));
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock guard(id_lock);
    // A kernel thread id is never 0, so 0 means not yet written.
    id_ready.wait(guard, [&] { return new_id != 0; });
  }
  // The routine may already be running, or done, before this is stored.
  if (thread_id) *thread_id = new_id;
  return alvora::RegisterHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto object = alvora::LookupHandleAs<ThreadObject>(thread);
  if (!object || !exit_code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exit_code = object->ExitCode();
  return TRUE;
}

namespace {

// The process and thread ids are asked for with every message sent (whose window is it, whose
// thread runs it), and each asking was a system call. They are kept, and a fork, the one way the
// same memory goes on as another process, makes them be asked afresh in the child: its process is
// new and its one thread has an id of its own.
std::atomic<unsigned> fork_generation{1};
std::atomic<uint32_t> process_id{0};

void WatchForks() {
  static const int watching = pthread_atfork(nullptr, nullptr, [] {
    process_id.store(0, std::memory_order_relaxed);
    fork_generation.fetch_add(1, std::memory_order_relaxed);
  });
  (void)watching;
}

}  // namespace

uint32_t alvora::CurrentProcessId() {
  uint32_t id = process_id.load(std::memory_order_relaxed);
  if (id == 0) {
    WatchForks();  // before the id is kept, so no fork can come between unseen
    id = static_cast<uint32_t>(getpid());
    process_id.store(id, std::memory_order_relaxed);
  }
  return id;
}

DWORD GetCurrentThreadId() {
  thread_local unsigned generation = 0;
  thread_local DWORD id = 0;
  const unsigned now = fork_generation.load(std::memory_order_relaxed);
  if (generation != now) {
    WatchForks();
    id = static_cast<DWORD>(syscall(SYS_gettid));
    generation = now;
  }
  return id;
}

namespace {
std::atomic<void (*)(DWORD)> sleep_override{nullptr};
}  // namespace

void alvora::SetSleepOverride(void (*replacement)(DWORD milliseconds)) {
  sleep_override.store(replacement);
}

void Sleep(DWORD milliseconds) {
  // Loaded once, so a reset to null between test and call does no harm.
  if (auto replacement = sleep_override.load()) {
    replacement(milliseconds);
    return;
  }
  // Taken as a plain count, INFINITE would run out after some 49 days.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->Impl = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->Impl);
  // Deleting null does nothing, so a second Delete is harmless.
  section->Impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->Impl)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // Must come from the thread that entered, once for each Enter.
  static_cast<std::recursive_mutex*>(section->Impl)->unlock();
}
