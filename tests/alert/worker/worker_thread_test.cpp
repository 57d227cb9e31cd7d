// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "alert/alert_state.h"
#include "core/app_state.h"
#include "platform/base/handle.h"

namespace {

// A procedure the test holds until it lets it go, recording what it saw of the stop flag.
struct Gate {
  // Guards entered, open and stop_seen_at_entry, which the worker and the test both touch. One
  // condition variable serves both directions, so each wait tests its own flag and a signal sent
  // before the wait began is not lost.
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  // Neither 0 nor 1 at first, so a check for 0 also fails if the procedure never ran.
  LONG stop_seen_at_entry = -1;
  WorkerThread* worker = nullptr;

  bool WaitEntered() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [this] { return entered; });
  }
  void Open() {
    std::lock_guard guard(lock);
    open = true;
    changed.notify_all();
  }
};
Gate* gate = nullptr;

// Waiting on `changed` gives up the lock, which lets WaitEntered and Open take it while the thread
// is held. `gate` and its `worker` must be set before Start, since the thread reads both at once.
DWORD WINAPI HeldProcedure(LPVOID parameter) {
  std::unique_lock guard(gate->lock);
  gate->entered = true;
  gate->stop_seen_at_entry = gate->worker->IsStopRequested();
  gate->changed.notify_all();
  gate->changed.wait(guard, [] { return gate->open; });
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

// The number travels inside the pointer itself: 77 passed to Start comes back as exit code 77,
// with nothing to allocate or free.
DWORD WINAPI EchoParameter(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

WorkerThread* polled = nullptr;
std::atomic<bool> saw_stop{false};

DWORD WINAPI RunUntilStopped(LPVOID) {
  while (!polled->IsStopRequested()) Sleep(1);
  // Reached only after the flag was seen, so a true value shows that the stop request arrived and
  // not merely that the thread ran.
  saw_stop = true;
  return 2;
}

TEST(WorkerThread, WithoutThreadEveryOperationDoesNothing) {
  WorkerThread worker;
  worker.RequestStop();
  EXPECT_EQ(worker.StopRequested, 0);
  worker.StopAndJoin();
  EXPECT_EQ(worker.StopRequested, 0);
  EXPECT_EQ(worker.Join(), 0u);
  EXPECT_EQ(worker.Handle, nullptr);
}

TEST(WorkerThread, JoinGivesTheExitCodeEveryTime) {
  WorkerThread worker;
  HANDLE handle = worker.Start(EchoParameter, 77);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(worker.Handle, handle);
  EXPECT_EQ(worker.Join(), 77u);
  EXPECT_EQ(worker.Join(), 77u);
  EXPECT_EQ(worker.Handle, handle);
  // The finished thread's handle is still held here, so this Start has one to replace. With no
  // parameter given, the echoed exit code is 0.
  worker.Start(EchoParameter);
  EXPECT_EQ(worker.Join(), 0u);
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);  // the replaced handle was released
}

TEST(WorkerThread, StartWaitsForTheRunningThreadWithoutStoppingIt) {
  // Declared before the worker and so destroyed after it: the worker's destructor joins the thread
  // while the gate it uses still exists.
  Gate held;
  WorkerThread worker;
  gate = &held;
  held.worker = &worker;
  ASSERT_NE(worker.Start(HeldProcedure, 5), nullptr);
  ASSERT_TRUE(held.WaitEntered());

  std::atomic<bool> second_started{false};
  std::thread owner([&] {
    worker.Start(EchoParameter, 9);
    second_started = true;
  });
  // The owner must still be inside Start while the first thread is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(second_started);
  held.Open();
  owner.join();
  EXPECT_TRUE(second_started);
  EXPECT_EQ(held.stop_seen_at_entry, 0);
  // The exit code is now that of the second procedure, 9, and no longer the 5 given to the held
  // one.
  EXPECT_EQ(worker.Join(), 9u);
}

TEST(WorkerThread, StartClearsAnEarlierStopRequest) {
  Gate held;
  WorkerThread worker;
  gate = &held;
  held.worker = &worker;
  worker.Start(EchoParameter, 1);
  // The handle outlives the thread, so the request is recorded even if EchoParameter has already
  // returned. That leaves the flag at 1 for the next Start to clear.
  worker.StopAndJoin();
  EXPECT_EQ(worker.StopRequested, 1);
  worker.Start(HeldProcedure);
  ASSERT_TRUE(held.WaitEntered());
  EXPECT_EQ(held.stop_seen_at_entry, 0);
  held.Open();
  worker.Join();
}

TEST(WorkerThread, DestructionStopsAndJoinsTheThread) {
  saw_stop = false;
  {
    WorkerThread worker;
    polled = &worker;
    // The procedure loops until it sees a stop, so leaving this scope can only finish if the
    // destructor asks for one before it joins.
    ASSERT_NE(worker.Start(RunUntilStopped), nullptr);
  }
  EXPECT_TRUE(saw_stop);
}

TEST(WorkerThread, FailedCreationLeavesNoHandle) {
  WorkerThread worker;
  EXPECT_EQ(worker.Start(nullptr), nullptr);
  EXPECT_EQ(worker.Handle, nullptr);
  worker.RequestStop();
  EXPECT_EQ(worker.StopRequested, 0);
  EXPECT_EQ(worker.Join(), 0u);
}

TEST(WorkerThread, ClearingTheAlertStateLeavesNoThread) {
  Alert.Worker.Start(EchoParameter, 3);
  // Joining keeps both the handle and the raised flag, so the zeros below are the work of
  // ClearAlertState. The thread has ended before its record is wiped.
  Alert.Worker.StopAndJoin();
  ClearAlertState();
  EXPECT_EQ(Alert.Worker.Handle, nullptr);
  EXPECT_EQ(Alert.Worker.StopRequested, 0);
}

}  // namespace
