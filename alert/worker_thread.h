// SPDX-License-Identifier: GPL-3.0-or-later
// The one stoppable worker thread of the process (vibration pattern, welcome-hint delay).
#pragma once

#include "platform/base/thread.h"
#include "platform/base/types.h"

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();

  // Waits for the previous thread to end by itself, clears the stop flag and starts the
  // procedure; the new handle, or none when the thread could not be created.
  HANDLE Start(LPTHREAD_START_ROUTINE procedure, DWORD parameter = 0);
  void RequestStop();
  // The exit code of the last thread once it has ended; 0 with no thread.
  DWORD Join();
  void StopAndJoin();

  // For the running procedure: whether its owner asked it to end early.
  LONG IsStopRequested();

  // Written by the UI thread, read by the running procedure: only through the operations above,
  // which access it atomically. A plain LONG (not an atomic object) keeps the record
  // copy-assignable for ClearAppState, which runs while no worker exists.
  LONG StopRequested = 0;
  HANDLE Handle = nullptr;
};
