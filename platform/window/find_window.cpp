// SPDX-License-Identifier: GPL-3.0-or-later
// Finding top-level windows across the user's processes and raising them.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_list.h"

namespace alvora {
namespace {

// A null filter accepts every value; an empty string is still compared.
bool Fits(const std::u16string& value, LPCWSTR wanted) {
  return !wanted || SameTextIgnoringCase(value, std::u16string(wanted));
}

}  // namespace

std::vector<TopLevelWindow> ListUserWindows() {
  std::vector<TopLevelWindow> all;
  {
    // Held for this process's own windows only and released before the peers are asked, so waiting
    // for them does not block threads that need the lock.
    std::lock_guard guard(WindowLock());
    for (Window* w : TopLevelLocked()) {
      all.push_back({w->handle, SelfProcess(), w->window_class->name, w->title});
    }
  }
  for (auto& peer : ListPeerWindows()) {
    all.push_back({peer.window, peer.process, peer.class_name, peer.title});
  }
  return all;
}

}  // namespace alvora

HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  return alvora::FindWindowWithin(class_name, title, alvora::kPeerLookupTimeoutMs, nullptr);
}

HWND alvora::FindWindowWithin(LPCWSTR class_name, LPCWSTR title, int bound_ms, bool* unanswered) {
  if (unanswered) *unanswered = false;
  // Zero or a negative bound becomes 1 ms. The bound goes to each process in turn, so a whole
  // search can take longer than it.
  bound_ms = std::clamp(bound_ms, 1, alvora::kPeerLookupTimeoutMs);
  {
    std::lock_guard guard(alvora::WindowLock());
    for (alvora::Window* w : alvora::TopLevelLocked()) {
      // A window already being destroyed is passed over, as its handle is about to go.
      if (!w->destroying && alvora::Fits(w->window_class->name, class_name) &&
          alvora::Fits(w->title, title)) {
        return w->handle;
      }
    }
  }
  // Process by process, so that the first match ends the search.
  for (uint32_t process : alvora::ListPeerProcesses()) {
    bool late = false;
    for (auto& peer : alvora::ListProcessWindows(process, bound_ms, &late)) {
      if (alvora::Fits(peer.class_name, class_name) && alvora::Fits(peer.title, title)) {
        return peer.window;
      }
    }
    // Reached only when this process gave no match. The flag then stays set, even if a later
    // process supplies the window; with a null result it means the search was incomplete.
    if (late && unanswered) *unanswered = true;
  }
  return nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!alvora::IsLocalHandle(window)) {
    if (!alvora::RaisePeerWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    return TRUE;
  }
  DWORD thread = 0;
  // Shared ownership keeps the queue alive for the hand-over below, even if its thread ends
  // meanwhile.
  std::shared_ptr<alvora::ThreadQueue> queue;
  if (!alvora::OwnerOf(window, &thread, &queue)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only the thread that owns the window may go on to SetActiveWindow; any other hands the request
  // to the owner's queue and answers whether it was accepted.
  if (thread != GetCurrentThreadId()) {
    // The widget belongs to its own thread: raise it there.
    auto sent = std::make_shared<alvora::SentMessage>();
    sent->kind = alvora::SentMessage::kRaise;
    sent->window = window;
    return queue->Hand(sent) ? TRUE : FALSE;
  }
  SetActiveWindow(window);
  return TRUE;
}
