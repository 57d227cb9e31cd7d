// SPDX-License-Identifier: GPL-3.0-or-later
// The window table's lock and handles, the per-thread queues, and how a thread takes its
// messages and handles what others sent it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

// Gives a thread its message queue on first use and routes messages to it. Other threads find the
// queue by thread id and add to it with Post or Hand, which then wake the owner. The owner drains
// sent messages with HandleSentMessages, takes posted messages, quit and due timers with
// TakeMessage, and sleeps in WaitOnQueueSignal. Queue contents are guarded by the queue's own lock
// and window records by WindowLock, and neither is held while a window procedure runs. At thread
// exit the queue is closed, its senders are answered and its windows are dropped.
struct QueueTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueTable& Queues() {
  static auto* table = new QueueTable;  // outlives the thread-exit clean-up of the main thread
  return *table;
}

void ForgetThreadWindows(DWORD thread);

// Ends the queue with its thread: pending senders are answered "no window", the thread's windows
// are gone (no messages: their thread can no longer run them).
struct QueueOwner {
  // Stays null in a thread that never called CurrentQueue, and the destructor then has nothing to
  // do.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard guard(queue->lock);
      // Cleared under the same lock that Post and Hand check it under, so no message can slip in
      // after the swap below and leave its sender without an answer.
      queue->alive = false;
      pending.swap(queue->sent);
      queue->posted.clear();
    }
    // Answered with the queue's lock released, because CompleteSent wakes the sender's queue, and
    // that takes a lock which would be this very one if the thread had sent to itself.
    for (auto& sent : pending) CompleteSent(*sent, false, 0);
    ForgetThreadWindows(queue->thread_id);
    std::lock_guard guard(Queues().lock);
    // Until this erase QueueOfThread can still find the queue, but Post and Hand already refuse
    // it.
    Queues().queues.erase(queue->thread_id);
  }
};

thread_local QueueOwner current_queue;

// A range of 0 to 0 lets every message number through; otherwise both ends are included. A null
// filter accepts any window and also thread messages, which have no window.
bool Matches(const MSG& message, HWND filter, UINT first, UINT last) {
  if (first != 0 || last != 0) {
    if (message.message < first || message.message > last) return false;
  }
  if (!filter) return true;
  if (message.hwnd == filter) return true;
  std::lock_guard guard(WindowLock());
  // Climbs the parent chain so that a filter also covers descendants. With C inside B inside A and
  // filter A, C's parent B does not match, then B's parent A does. Owner links are not followed.
  for (Window* w = LookupLocked(message.hwnd); w && w->parent; w = LookupLocked(w->parent)) {
    if (w->parent == filter) return true;
  }
  return false;
}

}  // namespace

std::mutex& WindowLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Process 5 and serial 3 give 0x0000000500000003; HandleProcess and HandleSerial take the two
// halves apart again.
HWND MakeHandle(uint32_t process, uint32_t serial) {
  static_assert(sizeof(HWND) == 8, "window handles carry the process in their upper half");
  return reinterpret_cast<HWND>((static_cast<uint64_t>(process) << 32) | serial);
}

uint32_t HandleProcess(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uint64_t>(window) >> 32);
}

uint32_t HandleSerial(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uint64_t>(window) & 0xffffffffu);
}

uint32_t SelfProcess() {
  return CurrentProcessId();
}

bool IsLocalHandle(HWND window) {
  return window && HandleProcess(window) == SelfProcess();
}

bool ThreadQueue::Post(const MSG& message) {
  {
    std::lock_guard guard(lock);
    if (!alive) return false;
    posted.push_back(message);
    // WaitOnQueueSignal compares this count with the one its caller saw, so it must change under
    // the same lock as the list.
    ++arrivals;
  }
  // Wake takes the queue's lock itself and the mutex is not recursive, so the scope above has to
  // end first.
  Wake();
  return true;
}

// False means the thread has ended and the message was not queued; nobody will call CompleteSent
// for it, so the caller must deal with the failure.
bool ThreadQueue::Hand(std::shared_ptr<SentMessage> message) {
  {
    std::lock_guard guard(lock);
    if (!alive) return false;
    sent.push_back(std::move(message));
    ++arrivals;
  }
  Wake();
  return true;
}

void ThreadQueue::Wake() {
  {
    // Taking the lock orders the notify after a waiter's check of the queue.
    std::lock_guard guard(lock);
  }
  signal.notify_all();
  void* qt_side = pump.load(std::memory_order_acquire);
  // The exchange lets only the first of several wakes through to WakePump while wake_pending stays
  // set.
  if (qt_side && !wake_pending.exchange(true)) WakePump(qt_side);
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!current_queue.queue) {
    current_queue.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard guard(Queues().lock);
    // The table holds a weak reference, so it does not keep the queue alive after its thread and
    // the window records let go.
    Queues().queues[current_queue.queue->thread_id] = current_queue.queue;
  }
  return current_queue.queue;
}

// Null both for a thread that never made a queue and for one whose queue is gone.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread) {
  std::lock_guard guard(Queues().lock);
  auto found = Queues().queues.find(thread);
  return found == Queues().queues.end() ? nullptr : found->second.lock();
}

// Publishes the answer to a sent message. The reply descriptor, when there is one, is written,
// closed and set to -1 so that it cannot be closed twice.
void CompleteSent(SentMessage& sent, bool handled, LRESULT result) {
  if (sent.reply_fd >= 0) {
    WritePeerReply(sent.reply_fd, handled ? kPeerOk : kPeerNoWindow, result);
    close(sent.reply_fd);
    sent.reply_fd = -1;
  }
  sent.handled = handled;
  sent.result = result;
  // Stored after handled and result, with release order: a sender that reads done with acquire
  // order and finds it true also sees both values.
  sent.done.store(true, std::memory_order_release);
  if (sent.sender) sent.sender->Wake();
}

// Runs the procedure only on the window's own thread. False means no such window here or another
// thread's, and result is then left as it was; a null procedure counts as handled with answer 0.
bool CallWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard guard(WindowLock());
    Window* w = LookupLocked(window);
    if (!w || w->thread_id != GetCurrentThreadId()) return false;
    procedure = w->procedure;
  }
  // Called without the window lock, since procedures come back into functions that take it, as
  // DefWindowProcW does.
  LRESULT answer = procedure ? procedure(window, message, wparam, lparam) : 0;
  if (result) *result = answer;
  return true;
}

void HandleSentMessages(ThreadQueue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard guard(queue.lock);
      if (queue.sent.empty()) return;
      // One message is taken at a time and the lock dropped before it is handled, so the procedure
      // may post, send or re-enter this loop without blocking on the queue.
      sent = std::move(queue.sent.front());
      queue.sent.pop_front();
    }
    if (sent->kind == SentMessage::kRaise) {
      bool exists = IsWindow(sent->window) && IsLocalHandle(sent->window);
      // Qt's Wayland platform activates with the token it finds here, once, and forgets it. Set
      // on the window thread, which is the one that reads it.
      if (exists && !sent->token.empty()) setenv("XDG_ACTIVATION_TOKEN", sent->token.c_str(), 1);
      if (exists) SetForegroundWindow(sent->window);
      CompleteSent(*sent, exists, exists ? 1 : 0);
      continue;
    }
    LRESULT result = 0;
    bool handled = CallWindow(sent->window, sent->message, sent->wparam, sent->lparam, &result);
    CompleteSent(*sent, handled, result);
  }
}

// Looks in a fixed order: posted messages, then quit, then due timers. WM_TIMER therefore appears
// only when no posted message matches. Without remove the message stays and the next call can find
// it again.
bool TakeMessage(ThreadQueue& queue, MSG* message, HWND filter, UINT first, UINT last, bool remove,
                 bool windows_only) {
  {
    std::lock_guard guard(queue.lock);
    // Lock order: a queue's lock may be held while the window lock is taken, never the reverse.
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (windows_only && !it->hwnd) continue;
      if (!Matches(*it, filter, first, last)) continue;
      *message = *it;
      if (remove) queue.posted.erase(it);
      return true;
    }
    // Quit is reported whatever the filter and range say, but only once no posted message matches.
    if (queue.quit && !windows_only) {
      *message =
          MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, GetTickCount(), {0, 0}};
      if (remove) queue.quit = false;
      return true;
    }
  }
  Clock::time_point now = Clock::now();
  Timer* earliest = nullptr;
  for (Timer& timer : queue.timers) {
    if (timer.due > now) continue;
    MSG tick{timer.window,   WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure),
             GetTickCount(), {0, 0}};
    if (!Matches(tick, filter, first, last)) continue;
    // Of several due timers the one overdue longest wins, so a short period cannot starve the
    // others.
    if (!earliest || timer.due < earliest->due) earliest = &timer;
  }
  if (!earliest) return false;
  *message =
      MSG{earliest->window, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->procedure),
          GetTickCount(),   {0, 0}};
  // Counted from now, not from the old due time, so missed ticks are not made up: with period 50,
  // due at 100 and taken at 260, the next is due at 310.
  if (remove) earliest->due = now + std::chrono::milliseconds(earliest->period);
  return true;
}

// With no timers the result is time_point::max(), which WaitOnQueueSignal takes as no deadline.
Clock::time_point NextTimerDue(const ThreadQueue& queue) {
  Clock::time_point next = Clock::time_point::max();
  for (const Timer& timer : queue.timers) next = std::min(next, timer.due);
  return next;
}

// Takes the queue's lock, so the caller may hold the window lock neither before nor during the
// call. Sent messages stay queued; once the record is gone CallWindow fails for them and their
// senders hear "no window".
void DropWindowMessages(ThreadQueue& queue, HWND window) {
  std::lock_guard guard(queue.lock);
  std::erase_if(queue.posted, [window](const MSG& m) { return m.hwnd == window; });
  std::erase_if(queue.timers, [window](const Timer& t) { return t.window == window; });
}

namespace {

void ForgetThreadWindows(DWORD thread) {
  std::vector<HWND> gone;
  {
    std::lock_guard guard(WindowLock());
    for (Window* w : TopLevelLocked()) {
      // Handles are collected first because ForgetWindowTree takes the window lock itself and
      // changes the list being walked.
      if (w->thread_id == thread) gone.push_back(w->handle);
    }
  }
  for (HWND window : gone) ForgetWindowTree(window);
}

}  // namespace

// The caller reads arrivals before it checks the queue and passes that as seen. If it saw 7 and a
// post made it 8 in between, the wait ends at once instead of missing the message. Nothing tells a
// timeout from an arrival, so the caller must look at the queue again.
void WaitOnQueueSignal(ThreadQueue& queue, Clock::time_point deadline, uint64_t seen) {
  std::unique_lock guard(queue.lock);
  auto ready = [&] { return queue.arrivals != seen || !queue.sent.empty(); };
  if (deadline == Clock::time_point::max()) {
    queue.signal.wait(guard, ready);
  } else {
    queue.signal.wait_until(guard, deadline, ready);
  }
}

}  // namespace alvora
