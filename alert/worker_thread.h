// The one stoppable worker thread of the process (vibration pattern, welcome-hint delay).
#pragma once

#include "platform/base/thread.h"
#include "platform/base/types.h"

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();

  HANDLE Start(LPTHREAD_START_ROUTINE procedure, DWORD parameter = 0);
  void RequestStop();
  DWORD Join();
  void StopAndJoin();

  // Written by the UI thread, read by the running procedure.
  volatile LONG StopRequested = 0;
  HANDLE Handle = nullptr;
};
