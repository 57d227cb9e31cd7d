// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/worker_thread.h"

#include <atomic>

#include "platform/base/handle.h"

namespace {

std::atomic_ref<LONG> Flag(LONG& field) {
  return std::atomic_ref<LONG>(field);
}

}  // namespace

WorkerThread::~WorkerThread() {
  StopAndJoin();
}

HANDLE WorkerThread::Start(LPTHREAD_START_ROUTINE procedure, DWORD parameter) {
  Join();
  // The ended thread's handle is released as the new one replaces it, so rings do not pile up
  // thread objects; the last one is kept for Join.
  if (Handle) CloseHandle(Handle);
  Handle = nullptr;
  Flag(StopRequested).store(0);
  // The 32-bit parameter travels in the pointer argument, as the platform passes it.
  Handle = CreateThread(nullptr, 0, procedure,
                        reinterpret_cast<LPVOID>(static_cast<uintptr_t>(parameter)), 0, nullptr);
  return Handle;
}

void WorkerThread::RequestStop() {
  if (Handle) Flag(StopRequested).store(1);
}

DWORD WorkerThread::Join() {
  if (!Handle) return 0;
  WaitForSingleObject(Handle, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeThread(Handle, &code)) return 0;
  return code;
}

void WorkerThread::StopAndJoin() {
  if (!Handle) return;
  Flag(StopRequested).store(1);
  Join();
}

LONG WorkerThread::IsStopRequested() {
  return Flag(StopRequested).load();
}
