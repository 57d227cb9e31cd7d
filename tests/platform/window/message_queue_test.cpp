// SPDX-License-Identifier: GPL-3.0-or-later
// The per-thread queue without Qt: posting from other threads, sending across threads, timers,
// the quit message and dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/window/message.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "tests/platform/window/window_test_support.h"

namespace {

// Exercises the thread message queue through one window whose procedure copies what it receives
// into the fixture's log. A test posts, sends or sets a timer, often from a second thread, then
// lets PumpUntil run the loop and checks the order, values and thread ids that were logged. Some
// tests call GetMessageW or PeekMessageW directly instead, to look at a message before any
// dispatch. The log is reached through a thread-local pointer that is set only on the test's own
// thread, so that thread has to do the pumping.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD thread;
};
// Null on other threads: a procedure run on the wrong thread would record nothing, and the
// expected log size would not be reached.
thread_local std::vector<Seen>* seen = nullptr;
std::atomic<DWORD> handled_on{0};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Creation, destruction and other system messages go to the default procedure, so the log size
  // counts only what a test caused.
  if (message >= WM_APP || message == WM_TIMER) {
    if (seen) seen->push_back({window, message, wParam, lParam, GetCurrentThreadId()});
    handled_on = GetCurrentThreadId();
    // A result computed from the input shows that the answer travelled back to the sender: 21
    // gives 42, 5 gives 10.
    if (message == WM_APP + 9) return static_cast<LRESULT>(wParam) * 2;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class QueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"QueueTestClass";
    RegisterClassW(&wc);
  }
  void SetUp() override {
    seen = &log;
    window = CreateWindowExW(0, u"QueueTestClass", u"queue", 0, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window);
    // The log is a member of the fixture and dies with it, so the pointer must not outlive the
    // test.
    seen = nullptr;
  }

  // Runs the loop until `count` messages reached the procedure or the bound passed.
  void PumpUntil(size_t count, int bound_ms = 5000) {
    // Without this timer GetMessageW would block forever when fewer than `count` messages come.
    UINT_PTR guard = SetTimer(nullptr, 0, static_cast<UINT>(bound_ms), nullptr);
    MSG msg;
    // The size is tested first, so a log that is already full enough never enters a blocking wait.
    while (log.size() < count && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Only the guard's own tick ends the loop; ticks of a window's timers are dispatched and
      // counted.
      if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == guard) break;
      DispatchMessageW(&msg);
    }
    KillTimer(nullptr, guard);
  }

  HWND window = nullptr;
  std::vector<Seen> log;
};

TEST_F(QueueTest, PostsFromAnotherThreadArriveInOrderAndWakeTheLoop) {
  constexpr int kCount = 200;
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(PostMessageW(window, WM_APP + 1, static_cast<WPARAM>(i), -i));
    }
  });
  // Pumping starts before the join, so posts can arrive while the loop is already waiting.
  PumpUntil(kCount);
  poster.join();
  ASSERT_EQ(log.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(log[i].wparam, static_cast<WPARAM>(i));
    EXPECT_EQ(log[i].lparam, -i);
    EXPECT_EQ(log[i].thread, GetCurrentThreadId());
  }
}

TEST_F(QueueTest, SendFromAnotherThreadRunsOnTheOwnerAndReturnsTheResult) {
  std::atomic<LRESULT> result{0};
  std::atomic<DWORD> sender{0};
  std::thread other([&] {
    sender = GetCurrentThreadId();
    result = SendMessageW(window, WM_APP + 9, 21, 0);
    // A sent message is handled inside GetMessageW without ending it: this post does.
    PostMessageW(window, WM_APP + 1, 0, 0);
  });
  // Must come before the join: the other thread stays blocked in SendMessageW until this one
  // handles the message, so joining first would deadlock.
  PumpUntil(2);
  other.join();
  EXPECT_EQ(result.load(), 42);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_APP + 9));
  EXPECT_EQ(log[0].thread, GetCurrentThreadId());
  EXPECT_NE(log[0].thread, sender.load());
}

TEST_F(QueueTest, SendWithinTheThreadIsADirectCall) {
  EXPECT_EQ(SendMessageW(window, WM_APP + 9, 5, 0), 10);
  ASSERT_EQ(log.size(), 1u);  // before any loop ran
  MSG msg;
  // The send also left nothing behind in the queue.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, SendToAThreadThatNeverLooksTimesOut) {
  SetLastError(0xDEADBEEF);
  DWORD_PTR result = 0xDEADBEEF;
  std::thread other([&] {
    EXPECT_FALSE(SendMessageTimeoutW(window, WM_APP + 9, 1, 0, SMTO_NORMAL, 50, &result));
    // The last error is kept per thread, so it is checked inside the sender.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  });
  // This thread waits here without reading its queue, so the send can only run into its 50 ms
  // limit.
  other.join();
  // A timed-out send leaves the caller's result variable untouched.
  EXPECT_EQ(result, 0xDEADBEEFu);
}

TEST_F(QueueTest, QuitEndsTheLoopAfterWhatWasPostedBefore) {
  PostMessageW(window, WM_APP + 1, 1, 0);
  PostQuitMessage(3);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
  // FALSE marks the quit message, yet the structure is still filled in, with the exit code 3 in
  // wParam.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(QueueTest, FiltersLeaveOtherMessagesQueued) {
  PostMessageW(window, WM_APP + 1, 1, 0);
  PostMessageW(window, WM_APP + 2, 2, 0);
  PostMessageW(nullptr, WM_APP + 3, 3, 0);  // a thread message
  MSG msg{};
  // The range skips the older WM_APP + 1, and the null window lets both window and thread messages
  // match.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 2, WM_APP + 3, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 2));
  ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
  // The previous peek used PM_NOREMOVE, so the same message is found again and only now taken out.
  ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
  // The thread message is still queued, but a window filter does not match it; the null filter
  // below does.
  EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 3));
}

TEST_F(QueueTest, PostingToAThreadFromAnotherReachesItsLoop) {
  DWORD me = GetCurrentThreadId();
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes sure this thread has its queue
  std::thread other([&] { EXPECT_TRUE(PostThreadMessageW(me, WM_APP + 4, 44, 0)); });
  // The message has no window to be dispatched to, so it is checked straight from the loop.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  other.join();
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 44u);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(QueueTest, TimerTicksUntilKilledAndTheSameIdReplacesIt) {
  ASSERT_EQ(SetTimer(window, 7, 20, nullptr), 7u);
  PumpUntil(2);
  ASSERT_EQ(log.size(), 2u);
  for (const Seen& s : log) {
    EXPECT_EQ(s.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(s.wparam, 7u);
  }
  // Re-set with a long period: the 20 ms timer must be gone, not running beside it.
  ASSERT_EQ(SetTimer(window, 7, 60000, nullptr), 7u);
  log.clear();
  // In 300 ms the old 20 ms timer would have ticked about 15 times, while the new one is not due
  // for a minute.
  PumpUntil(1, 300);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(KillTimer(window, 7));
  SetLastError(0xDEADBEEF);
  // A second kill fails, which shows that the first one really removed the timer.
  EXPECT_FALSE(KillTimer(window, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(QueueTest, DestroyingAWindowStopsItsTimersAndDropsItsMessages) {
  HWND other = CreateWindowExW(0, u"QueueTestClass", u"other", 0, 0, 0, 1, 1, nullptr, nullptr,
                               nullptr, nullptr);
  SetTimer(other, 1, 10, nullptr);
  PostMessageW(other, WM_APP + 1, 0, 0);
  DestroyWindow(other);
  PostMessageW(window, WM_APP + 5, 0, 0);
  // Asks for two messages though one is expected, so the pump runs its full 200 ms and a surviving
  // 10 ms timer would have time to show up.
  PumpUntil(2, 200);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].window, window);
}

std::atomic<int> procedure_calls{0};
// Ticks handled here raise the counter and never reach the log, which tells the two routes apart.
void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++procedure_calls;
}

TEST_F(QueueTest, TimerProcedureIsCalledInPlaceOfTheWindowAndAForgedOneIsNot) {
  procedure_calls = 0;
  SetTimer(window, 3, 10, CountingTimerProc);
  MSG msg{};
  while (procedure_calls == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_TRUE(log.empty());
  KillTimer(window, 3);
  // A thread timer (no window) calls its procedure too.
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 10, CountingTimerProc);
  EXPECT_NE(thread_timer, 0u);
  // The window timer has already raised the counter, so the loop waits for a change from this
  // value, not from zero.
  int before_thread_timer = procedure_calls;
  while (procedure_calls == before_thread_timer && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    EXPECT_EQ(msg.hwnd, nullptr);
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(KillTimer(nullptr, thread_timer));
  // A posted WM_TIMER whose lParam is no running timer's procedure calls nothing.
  MSG forged{window, WM_TIMER, 3, reinterpret_cast<LPARAM>(&CountingTimerProc), 0, {0, 0}};
  int before = procedure_calls;
  // The address is that of a real function and id 3 was in use earlier, but both timers are killed
  // by now, so no running timer matches.
  DispatchMessageW(&forged);
  EXPECT_EQ(procedure_calls.load(), before);
}

TEST_F(QueueTest, PostsToWindowsThatAreGoneFail) {
  HWND gone = CreateWindowExW(0, u"QueueTestClass", u"gone", 0, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
  DestroyWindow(gone);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(PostMessageW(gone, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xDEADBEEF);
  // Zero could also be a genuine answer, so the error code below is what identifies the failure; a
  // live window would have returned 2.
  EXPECT_EQ(SendMessageW(gone, WM_APP + 9, 1, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  MSG msg;
  // A bad window filter gives -1, not FALSE, which is why the loops here test for `> 0`.
  EXPECT_EQ(GetMessageW(&msg, gone, 0, 0), -1);
}

}  // namespace
