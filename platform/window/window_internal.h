// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: the window table, the per-thread queues and the sent-message record
// shared by the message loop, the window calls and the peer socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/message.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"

class QWidget;

namespace alvora {

using Clock = std::chrono::steady_clock;

class ThreadQueue;

// The bound on every wait for another thread or process to answer.
constexpr int kPeerTimeoutMs = 10000;
// The bound on a question about a process's windows. Its server thread answers such questions
// at once, whatever its windows' thread is doing, so only a stopped or frozen process runs into
// it; each lookup of a window (three before an alert first rings) must not cost the full bound.
constexpr int kPeerLookupTimeoutMs = 2000;

// A message handed to another thread to be handled there. The sender in this process waits on
// `done`; for a peer process the result goes back on reply_fd, which the handler closes.
struct SentMessage {
  enum Kind { kMessage, kRaise };
  Kind kind = kMessage;
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  int reply_fd = -1;
  std::string token;  // kRaise: the activation token the raising process was given, if any

  // A sender in this process waits on its own queue, so that it keeps handling what is sent to
  // it meanwhile; the completion wakes that queue.
  std::shared_ptr<ThreadQueue> sender;
  std::atomic<bool> done{false};
  bool handled = false;  // false: the window was gone or its thread ended
  LRESULT result = 0;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  TIMERPROC procedure;
  Clock::time_point due;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD thread) : thread_id(thread) {}

  // Any thread. False when the queue's thread has ended.
  bool Post(const MSG& message);
  bool Hand(std::shared_ptr<SentMessage> sent);
  void Wake();

  const DWORD thread_id;

  std::mutex lock;  // guards the members up to `alive`
  std::condition_variable signal;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quit_code = 0;
  uint64_t arrivals = 0;  // counts posts and hand-overs, so a waiter sees that something came
  bool alive = true;

  std::atomic<bool> wake_pending{false};
  std::atomic<void*> pump{nullptr};  // the Qt-side waker on the application's thread

  // The owner thread alone touches these.
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer = 1;
  std::vector<int> own_wait_levels;  // Qt loop levels at which our loop waits, innermost last
};

// Makes the Qt widget of a window of a built-in class (a control) in place of the generic one.
using WidgetFactory = QWidget* (*)(HWND window, QWidget* parent);

struct WindowClass {
  std::u16string name;
  WNDCLASSW info{};
  ATOM atom = 0;
  int windows = 0;
  WidgetFactory factory = nullptr;
};

// Registers a built-in class once per process (later calls do nothing); true when it exists.
bool RegisterSystemClass(const WNDCLASSW& info, WidgetFactory factory);
// A built-in control class: its name, procedure and widget, nothing else of the record.
inline bool RegisterControlClass(LPCWSTR name, WNDPROC procedure, WidgetFactory factory) {
  WNDCLASSW info{};
  info.lpfnWndProc = procedure;
  info.lpszClassName = name;
  return RegisterSystemClass(info, factory);
}

struct Window {
  HWND handle = nullptr;
  DWORD thread_id = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<WindowClass> window_class;
  WNDPROC procedure = nullptr;
  std::u16string title;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level windows made with a parent window
  std::vector<HWND> children;  // creation order
  int control_id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  std::vector<unsigned char> extra;
  RECT rect{};  // top-level: screen; child: the parent's client coordinates
  QWidget* widget = nullptr;
  HFONT font = nullptr;  // WM_SETFONT's; null: the widget's own
  bool destroying = false;
};

// Every field of every Window and the table itself are guarded by this one lock. Window
// procedures are never called while it is held.
// Lock order: a queue's lock may be held while this one is taken, never the reverse.
std::mutex& WindowLock();

// HWND values carry the owning process: (pid << 32) | serial, so a handle from FindWindowW names
// its process without a lookup, and a serial is never reused within a process.
HWND MakeHandle(uint32_t process, uint32_t serial);
uint32_t HandleProcess(HWND window);
uint32_t HandleSerial(HWND window);
uint32_t SelfProcess();
bool IsLocalHandle(HWND window);

// Under WindowLock.
Window* LookupLocked(HWND window);
// Takes a window and its children out of the table without a message (their thread has ended).
void ForgetWindowTree(HWND window);
std::vector<Window*> TopLevelLocked();
// The top-level windows in creation order.
const std::vector<HWND>& TopLevelHandlesLocked();

// The calling thread's queue, made on first use; the queue of another thread if it has one.
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread);

// The owner thread handles what other threads and processes sent it.
void HandleSentMessages(ThreadQueue& queue);
void CompleteSent(SentMessage& sent, bool handled, LRESULT result);
// Calls the procedure of a window of the calling thread; false when there is no such window.
bool CallWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

// Takes the next message for the filter out of the queue, or makes a due WM_TIMER; false when
// nothing is ready. Owner thread.
// With windows_only, thread messages and WM_QUIT stay queued (for loops that only dispatch).
bool TakeMessage(ThreadQueue& queue, MSG* message, HWND filter, UINT first, UINT last, bool remove,
                 bool windows_only = false);
// The earliest due time of the thread's timers, or max().
Clock::time_point NextTimerDue(const ThreadQueue& queue);
void DropWindowMessages(ThreadQueue& queue, HWND window);

// The Qt side of waiting (gui_pump.cpp). Wait blocks until woken, a sent message arrives or the
// deadline passes, running Qt's event loop when the thread is the application's.
// `seen` is `arrivals` as the caller read it before it last looked at the queue.
void WaitForWork(ThreadQueue& queue, Clock::time_point deadline, uint64_t seen);
// The wait of a thread that runs no Qt loop: on the queue's own signal.
void WaitOnQueueSignal(ThreadQueue& queue, Clock::time_point deadline, uint64_t seen);
// Lets Qt deliver what is pending without blocking (application thread only).
void PumpQtOnce(ThreadQueue& queue);
void WakePump(void* pump);
// Gives the calling thread's queue its Qt side now, so that a Qt loop run before any of ours
// (a message box, QApplication::exec) dispatches the queue too. Application thread only.
void AttachQueuePump();

// The peer socket (peer_server.cpp): started with the first window of the process.
void EnsurePeerServer();
// Send to, query and raise windows of other processes (peer_client.cpp).
bool SendToPeer(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int timeout_ms,
                LRESULT* result);
bool RaisePeerWindow(HWND window);
struct PeerWindowInfo {
  HWND window;
  uint32_t process;
  uint32_t thread;
  std::u16string class_name;
  std::u16string title;
};
bool QueryPeerWindow(HWND window, PeerWindowInfo* info);
// Top-level windows of every other live process of the user, or of one of them.
std::vector<PeerWindowInfo> ListPeerWindows();
// bound_ms for the process's answer; *timed_out (when given) says it did not come in time.
std::vector<PeerWindowInfo> ListProcessWindows(uint32_t process,
                                               int bound_ms = kPeerLookupTimeoutMs,
                                               bool* timed_out = nullptr);
std::vector<uint32_t> ListPeerProcesses();
// Messages that may cross to another process: none with pointer parameters.
bool MayCrossProcesses(UINT message);

// ASCII letter case folded, as class names and titles are compared.
bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b);

// The window's thread and queue; false for no window of this process.
bool OwnerOf(HWND window, DWORD* thread, std::shared_ptr<ThreadQueue>* queue);
// The top-level window a window belongs to (itself for a top-level one).
HWND RootOf(HWND window);

}  // namespace alvora
