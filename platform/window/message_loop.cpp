// SPDX-License-Identifier: GPL-3.0-or-later
// The message calls: the loop, posting, sending within and across processes, dispatch.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

// False also when OwnerOf finds no owner, so a handle that is no longer valid is refused along
// with another thread's window.
bool IsThreadWindow(HWND window) {
  DWORD thread = 0;
  return OwnerOf(window, &thread, nullptr) && thread == GetCurrentThreadId();
}

// GetMessageW takes this count before it looks in the queue, so that a later arrival shows as a
// changed number. It is read under the queue's lock, the one PostQuitMessage holds to raise it.
uint64_t Arrivals(ThreadQueue& queue) {
  std::lock_guard guard(queue.lock);
  return queue.arrivals;
}

// Sends to a window of another thread of this process. While it waits the caller keeps handling
// what is sent to itself, so two threads sending to each other do not lock up.
bool SendAcrossThreads(const std::shared_ptr<ThreadQueue>& target, HWND window, UINT message,
                       WPARAM wparam, LPARAM lparam, int timeout_ms, LRESULT* result) {
  auto own = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = own;
  if (!target->Hand(sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // One deadline covers the whole exchange and is not renewed after a wake: with a timeout of 200
  // ms, 150 ms spent on incoming messages leaves 50 ms to wait.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Runs before own->lock is taken. The guard below ends with each round, so window procedures
    // called from here never run under that lock.
    HandleSentMessages(*own);
    if (sent->done.load(std::memory_order_acquire)) break;
    std::unique_lock guard(own->lock);
    // The predicate is tested before sleeping and again at the deadline, so false means that
    // neither an answer nor an incoming message was there when time ran out.
    bool woken = own->signal.wait_until(guard, deadline, [&] {
      return sent->done.load(std::memory_order_acquire) || !own->sent.empty();
    });
    if (!woken) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
  }
  // Finished but not handled means there is no answer to give: the caller gets an error and
  // *result stays untouched.
  if (!sent->handled) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *result = sent->result;
  return true;
}

// Routes by owner: another process through SendToPeer, this thread by a direct call, another
// thread through its queue. The direct call ignores timeout_ms and lasts as long as the window
// procedure does.
bool Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int timeout_ms,
          LRESULT* result) {
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!IsLocalHandle(window))
    return SendToPeer(window, message, wparam, lparam, timeout_ms, result);
  DWORD thread = 0;
  std::shared_ptr<ThreadQueue> queue;
  if (!OwnerOf(window, &thread, &queue)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (thread == GetCurrentThreadId()) {
    if (!CallWindow(window, message, wparam, lparam, result)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return true;
  }
  return SendAcrossThreads(queue, window, message, wparam, lparam, timeout_ms, result);
}

}  // namespace
}  // namespace alvora

// Returns -1 for bad arguments, which a plain truth test takes for TRUE; a caller's loop has to
// test for a value above 0.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window && !alvora::IsThreadWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = alvora::CurrentQueue();
  for (;;) {
    alvora::HandleSentMessages(*queue);
    // Must be read before TakeMessage. If it reads 7 and a post lands after the failed take, the
    // count is 8 by the time of the wait, and WaitForWork is given the 7 to compare with.
    uint64_t seen = alvora::Arrivals(*queue);
    if (alvora::TakeMessage(*queue, message, window, first, last, true)) {
      return message->message == WM_QUIT ? FALSE : TRUE;
    }
    alvora::WaitForWork(*queue, alvora::NextTimerDue(*queue), seen);
  }
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (window && !alvora::IsThreadWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = alvora::CurrentQueue();
  // Sent messages are handled before the pump and again after it, as more may have come in
  // meanwhile. Unlike GetMessageW, a WM_QUIT taken here returns TRUE.
  alvora::HandleSentMessages(*queue);
  if (alvora::OnGuiThread()) {
    alvora::PumpQtOnce(*queue);
    alvora::HandleSentMessages(*queue);
  }
  return alvora::TakeMessage(*queue, message, window, first, last, (remove & PM_REMOVE) != 0)
             ? TRUE
             : FALSE;
}

BOOL TranslateMessage(const MSG* /*message*/) {
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    // Only a procedure that this thread's timer really holds is called: a posted WM_TIMER with a
    // made-up lParam must not become a call to an arbitrary address.
    auto queue = alvora::CurrentQueue();
    // Window, id and procedure must all match. A WM_TIMER whose timer has left the list since is
    // dropped with 0.
    auto found = std::find_if(queue->timers.begin(), queue->timers.end(), [&](const auto& t) {
      return t.window == message->hwnd && t.id == message->wParam &&
             reinterpret_cast<LPARAM>(t.procedure) == message->lParam;
    });
    if (found == queue->timers.end()) return 0;
    found->procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  LRESULT result = 0;
  alvora::CallWindow(message->hwnd, message->message, message->wParam, message->lParam, &result);
  return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG queued{window, message, wParam, lParam, GetTickCount(), {0, 0}};
  if (!window) return alvora::CurrentQueue()->Post(queued) ? TRUE : FALSE;
  if (!alvora::IsLocalHandle(window)) {
    // Posting does not cross processes, though sending does; the error tells an existing foreign
    // window from a dead handle.
    SetLastError(IsWindow(window) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::shared_ptr<alvora::ThreadQueue> queue;
  if (!alvora::OwnerOf(window, nullptr, &queue) || !queue->Post(queued)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The message carries no window, so DispatchMessageW drops it: the receiving loop has to act on it
// before dispatching.
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  auto queue = alvora::QueueOfThread(thread_id);
  if (!queue || !queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}})) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// 0 may be the window's answer or a failure; SendMessageTimeoutW keeps the two apart.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!alvora::Send(window, message, wParam, lParam, alvora::kPeerTimeoutMs, &result)) return 0;
  return result;
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/,
                            UINT timeout, DWORD_PTR* result) {
  LRESULT answer = 0;
  // Without the cap, a timeout of 0xFFFFFFFF would turn into -1 and put the deadline in the past.
  int bound = static_cast<int>(std::min<UINT>(timeout, 0x7fffffffu));
  if (!alvora::Send(window, message, wParam, lParam, bound, &answer)) return 0;
  if (result) *result = static_cast<DWORD_PTR>(answer);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  auto queue = alvora::CurrentQueue();
  {
    // Quitting is a flag, not a queued message, so a second call just replaces the exit code.
    // Raising arrivals under the same lock lets a GetMessageW about to wait notice it.
    std::lock_guard guard(queue->lock);
    queue->quit = true;
    queue->quit_code = exit_code;
    ++queue->arrivals;
  }
  queue->Wake();
}
