// SPDX-License-Identifier: GPL-3.0-or-later
// A window's relations: whether it exists, its parent, owner, siblings and children, its thread
// and process, and a dialog's controls by number.
#include <algorithm>

#include "platform/base/error.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

using alvora::Window;
using alvora::WindowLock;

// Answers how windows relate to each other by reading the window table under WindowLock, without
// sending any message. Relations are stored as handles, so each step to a parent or child is
// looked up in the table again and a missing entry simply ends the search. IsWindow and
// GetWindowThreadProcessId also take a handle of another process and put the question to it
// through QueryPeerWindow; the others consult this process's table alone.
BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  if (alvora::IsLocalHandle(window)) {
    std::lock_guard guard(WindowLock());
    return alvora::LookupLocked(window) ? TRUE : FALSE;
  }
  alvora::PeerWindowInfo info;
  // Asked without WindowLock, so waiting for the other process does not hold up threads here that
  // need the table.
  return alvora::QueryPeerWindow(window, &info) ? TRUE : FALSE;
}

HWND GetWindow(HWND window, UINT relation) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  // Siblings are the parent's children, or the top-level windows when there is no parent, in
  // creation order. With children A, B, C, GW_HWNDNEXT of B is C and GW_HWNDPREV of A is null,
  // with no error set.
  const std::vector<HWND>* siblings = &alvora::TopLevelHandlesLocked();
  if (w->parent) {
    Window* p = alvora::LookupLocked(w->parent);
    if (!p) return nullptr;
    siblings = &p->children;
  }
  auto at = std::find(siblings->begin(), siblings->end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDLAST:
      return siblings->empty() ? nullptr : siblings->back();
    case GW_HWNDNEXT:
      return (at == siblings->end() || at + 1 == siblings->end()) ? nullptr : *(at + 1);
    case GW_HWNDPREV:
      return (at == siblings->end() || at == siblings->begin()) ? nullptr : *(at - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetParent(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A top-level window without an owner also gives null, but leaves the last error alone.
  return w->parent ? w->parent : w->owner;
}

BOOL IsChild(HWND parent, HWND window) {
  std::lock_guard guard(WindowLock());
  // Climbs by parent only, so an owned top-level window is not a child of its owner, and no window
  // is its own child.
  for (Window* w = alvora::LookupLocked(window); w && w->parent;
       w = alvora::LookupLocked(w->parent)) {
    if (w->parent == parent) return TRUE;
  }
  return FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
  if (alvora::IsLocalHandle(window)) {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (w) {
      if (process_id) *process_id = alvora::SelfProcess();
      return w->thread_id;
    }
  } else if (window) {
    alvora::PeerWindowInfo info;
    if (alvora::QueryPeerWindow(window, &info)) {
      if (process_id) *process_id = info.process;
      return info.thread;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : w->children) {
    Window* c = alvora::LookupLocked(child);
    // Direct children only; if two share a number, the one created first wins.
    if (c && c->control_id == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = alvora::LookupLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->parent ? w->control_id : 0;
}
