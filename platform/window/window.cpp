// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes, the window table, creation and destruction and the default procedure. Text and
// window words are in window_words.cpp, relations in window_relations.cpp, visibility and
// enabling in window_state.cpp.
#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/base/thread.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// Keeps the process's windows and classes in one table and runs windows through creation, messages
// and destruction. CreateWindowExW enters the record under WindowLock, then lets the procedure
// accept or refuse it before any widget is made or shown. DestroyTree goes the other way: messages
// first, then the record, then the widget. Procedures and widget calls run with the lock released,
// so code after them holds only the handle and must look the record up again.
struct Table {
  std::unordered_map<uint32_t, std::unique_ptr<Window>> windows;
  // Child windows are not listed here; they are reached through their parent's children.
  std::vector<HWND> top_level;  // creation order
  std::vector<std::shared_ptr<WindowClass>> classes;
  // A serial is not given out again before the counter wraps, so a stale handle finds nothing
  // rather than a newer window.
  uint32_t next_serial = 1;
  ATOM next_atom = 0xC000;
};

Table& Windows() {
  static auto* table = new Table;  // reached by the peer server until the very end
  return *table;
}

std::u16string Text(LPCWSTR text) {
  return text ? std::u16string(text) : std::u16string();
}

// Both ways of registering look here before adding, under the same lock, so a name has at most one
// entry.
std::shared_ptr<WindowClass> FindClassLocked(const std::u16string& name) {
  for (auto& c : Windows().classes) {
    if (SameTextIgnoringCase(c->name, name)) return c;
  }
  return nullptr;
}

// Under WindowLock: takes the record out of the table and its parent's list.
std::unique_ptr<Window> RemoveLocked(HWND window) {
  Table& table = Windows();
  auto found = table.windows.find(HandleSerial(window));
  if (found == table.windows.end()) return nullptr;
  std::unique_ptr<Window> record = std::move(found->second);
  table.windows.erase(found);
  if (record->parent) {
    // The parent may already be gone, as when ForgetWindowTree removes it ahead of its children.
    if (Window* parent = LookupLocked(record->parent)) std::erase(parent->children, window);
  } else {
    std::erase(table.top_level, window);
  }
  // UnregisterClassW refuses a class while this count is above zero, so every removal has to lower
  // it.
  if (record->window_class) record->window_class->windows -= 1;
  return record;
}

// Destroys owned windows first, then the window with its children. For A with child B the order is
// WM_DESTROY to A, WM_DESTROY and WM_NCDESTROY to B, WM_NCDESTROY to A. Must be called without the
// window lock.
void DestroyTree(HWND window, bool delete_widget) {
  std::vector<HWND> children;
  std::vector<HWND> owned;
  {
    std::lock_guard guard(WindowLock());
    Window* w = LookupLocked(window);
    if (!w) return;
    // Makes a DestroyWindow call from one of the handlers below return at once instead of starting
    // a second teardown.
    w->destroying = true;
    for (HWND top : Windows().top_level) {
      Window* t = LookupLocked(top);
      if (t && t->owner == window && !t->destroying) owned.push_back(top);
    }
  }
  for (HWND popup : owned) DestroyWindow(popup);
  CallWindow(window, WM_DESTROY, 0, 0, nullptr);
  {
    std::lock_guard guard(WindowLock());
    // Read only after WM_DESTROY, whose handler may have added or destroyed children, and copied
    // because each child's removal edits the parent's list.
    if (Window* w = LookupLocked(window)) children = w->children;
  }
  // A child's widget goes with its parent's widget.
  for (HWND child : children) DestroyTree(child, false);
  CallWindow(window, WM_NCDESTROY, 0, 0, nullptr);
  std::unique_ptr<Window> record;
  {
    std::lock_guard guard(WindowLock());
    record = RemoveLocked(window);
  }
  // A handler may have led to the record's removal already; then there is nothing left to clean
  // up.
  if (!record) return;
  // Done after the window lock is released, since DropWindowMessages takes the queue's lock and
  // that one must come first.
  if (record->queue) DropWindowMessages(*record->queue, window);
  if (delete_widget && record->widget) DestroyWidget(record->widget);
}

}  // namespace

// The pointer is good only while the caller keeps WindowLock. A handle of another process gives
// null even if its serial matches a local window.
Window* LookupLocked(HWND window) {
  if (!IsLocalHandle(window)) return nullptr;
  auto found = Windows().windows.find(HandleSerial(window));
  return found == Windows().windows.end() ? nullptr : found->second.get();
}

// Returns a reference to the live list, so the caller must hold WindowLock for as long as it reads
// it and must not create or remove windows meanwhile.
const std::vector<HWND>& TopLevelHandlesLocked() {
  return Windows().top_level;
}

std::vector<Window*> TopLevelLocked() {
  std::vector<Window*> result;
  for (HWND top : Windows().top_level) {
    if (Window* w = LookupLocked(top)) result.push_back(w);
  }
  return result;
}

// Removes a window and its descendants without sending messages or destroying widgets. Takes
// WindowLock itself, so the caller must not hold it.
void ForgetWindowTree(HWND window) {
  std::lock_guard guard(WindowLock());
  std::vector<HWND> pending{window};
  while (!pending.empty()) {
    HWND next = pending.back();
    pending.pop_back();
    Window* w = LookupLocked(next);
    if (!w) continue;
    // The children are noted before RemoveLocked, because the record is freed there.
    pending.insert(pending.end(), w->children.begin(), w->children.end());
    RemoveLocked(next);
  }
}

// Either output may be null, and both are left untouched when the result is false. The queue is
// handed out as a shared reference, so it stays valid after the lock is released even if its
// thread ends.
bool OwnerOf(HWND window, DWORD* thread, std::shared_ptr<ThreadQueue>* queue) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  if (!w) return false;
  if (thread) *thread = w->thread_id;
  if (queue) *queue = w->queue;
  return true;
}

// Follows parents, not owners, so an owned popup is its own root. Null for an unknown window or
// one of another process.
HWND RootOf(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  while (w && w->parent) {
    Window* up = LookupLocked(w->parent);
    if (!up) break;
    w = up;
  }
  return w ? w->handle : nullptr;
}

// Folds only A to Z: "Edit" equals "EDIT", while letters such as Ä and ä stay different.
bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Registering a name again succeeds and keeps the first entry, so it may be called repeatedly. The
// factory is what makes CreateWindowExW give windows of this class a widget at once.
bool RegisterSystemClass(const WNDCLASSW& info, WidgetFactory factory) {
  std::lock_guard guard(WindowLock());
  if (FindClassLocked(info.lpszClassName)) return true;
  auto record = std::make_shared<WindowClass>();
  record->name = info.lpszClassName;
  record->info = info;
  // The name lives on in record->name; the pointer is cleared because the caller's text may go
  // away.
  record->info.lpszClassName = nullptr;
  record->atom = Windows().next_atom++;
  record->factory = factory;
  Windows().classes.push_back(record);
  return true;
}

}  // namespace alvora

using alvora::Window;
using alvora::WindowLock;

ATOM RegisterClassW(const WNDCLASSW* window_class) {
  if (!window_class || !window_class->lpszClassName || !window_class->lpszClassName[0] ||
      !window_class->lpfnWndProc || window_class->cbWndExtra < 0 ||
      window_class->cbWndExtra > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name = window_class->lpszClassName;
  std::lock_guard guard(WindowLock());
  // Checked under the same lock that covers the push_back below, so two threads cannot both
  // register one name.
  if (alvora::FindClassLocked(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto record = std::make_shared<alvora::WindowClass>();
  record->name = name;
  record->info = *window_class;
  record->info.lpszClassName = nullptr;  // the caller's text need not outlive the call
  record->info.lpszMenuName = nullptr;
  record->atom = alvora::Windows().next_atom++;
  alvora::Windows().classes.push_back(record);
  return record->atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE /*instance*/) {
  std::lock_guard guard(WindowLock());
  auto& classes = alvora::Windows().classes;
  auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& c) {
    // A null name becomes empty text, which RegisterClassW never accepts as a class name.
    return alvora::SameTextIgnoringCase(c->name, alvora::Text(class_name));
  });
  if (found == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if ((*found)->windows > 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The record is shared, so a reference taken earlier stays valid after it leaves the list.
  classes.erase(found);
  return TRUE;
}

// Returns the number of characters copied, without the terminator. A window of another process is
// asked for through QueryPeerWindow, outside the window lock.
int GetClassNameW(HWND window, LPWSTR buffer, int size) {
  std::u16string name;
  if (alvora::IsLocalHandle(window)) {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = w->window_class->name;
  } else {
    alvora::PeerWindowInfo info;
    if (!window || !alvora::QueryPeerWindow(window, &info)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = info.class_name;
  }
  if (!buffer || size <= 0) return 0;
  // One place is kept for the terminator: size 4 and "Button" give "But" and 3.
  int count = static_cast<int>(std::min<size_t>(name.size(), static_cast<size_t>(size - 1)));
  std::copy_n(name.begin(), count, buffer);
  buffer[count] = 0;
  return count;
}

// Returns null if the class or parent is unsuitable, or if the window refuses creation or is
// destroyed during it. The procedure already receives messages before this returns, so it cannot
// rely on the caller having stored the handle.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  alvora::EnsureBuiltInClasses();
  auto queue = alvora::CurrentQueue();
  HWND window = nullptr;
  {
    std::lock_guard guard(WindowLock());
    auto window_class = alvora::FindClassLocked(alvora::Text(class_name));
    if (!window_class) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    Window* parent_record = nullptr;
    if (parent) {
      parent_record = alvora::LookupLocked(parent);
      // Applies to an owner as well as to a parent: the whole tree and its popups belong to one
      // thread, which lets DestroyTree call all their procedures directly.
      if (!parent_record || parent_record->thread_id != queue->thread_id) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto record = std::make_unique<Window>();
    uint32_t serial = alvora::Windows().next_serial++;
    window = alvora::MakeHandle(alvora::SelfProcess(), serial);
    record->handle = window;
    record->thread_id = queue->thread_id;
    record->queue = queue;
    record->window_class = window_class;
    record->procedure = window_class->info.lpfnWndProc;
    record->title = alvora::Text(title);
    record->style = style & ~WS_VISIBLE;  // set by the ShowWindow below
    record->ex_style = ex_style;
    record->instance = instance;
    record->menu = menu;
    record->extra.assign(static_cast<size_t>(window_class->info.cbWndExtra), 0);
    // A default x also discards the given y, and below a default width discards the given height.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 240;
      height = 320;
    }
    // Right and bottom are position plus size: x 10 and width 100 give right 110. Negative sizes
    // count as 0.
    record->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (style & WS_CHILD) {
      record->parent = parent;
      // For a child the menu argument carries the control's id, not a menu.
      record->control_id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
      record->menu = nullptr;
      parent_record->children.push_back(window);
    } else {
      // Without WS_CHILD the parent argument means owner: the window stays top-level but is
      // destroyed along with its owner.
      record->owner = parent;
      alvora::Windows().top_level.push_back(window);
    }
    window_class->windows += 1;
    // The record must be in the table before the first message, because CallWindow finds the
    // procedure through it.
    alvora::Windows().windows.emplace(serial, std::move(record));
  }
  alvora::EnsurePeerServer();

  // The fields run height before width and y before x. They carry the caller's own values,
  // including CW_USEDEFAULT and WS_VISIBLE, not the adjusted ones in the record.
  CREATESTRUCTW create{
      parameter, instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
      title,     class_name, ex_style};
  LRESULT answer = 0;
  alvora::CallWindow(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create), &answer);
  // Zero refuses the window. A procedure that passes WM_NCCREATE on to DefWindowProcW gets TRUE
  // and goes ahead.
  if (!answer) {
    alvora::DestroyTree(window, true);
    return nullptr;
  }
  alvora::CallWindow(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create), &answer);
  // Only -1 refuses here; the 0 that DefWindowProcW gives for WM_CREATE lets creation go on.
  if (answer == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (!IsWindow(window)) return nullptr;  // it destroyed itself while being created
  bool needs_widget = false;
  {
    std::lock_guard guard(WindowLock());
    // Both are looked up afresh, since the procedure ran without the lock and may have destroyed
    // either.
    Window* p = alvora::LookupLocked(parent);
    Window* w = alvora::LookupLocked(window);
    // A control keeps its state in its widget, so it has one from the start (its parents get
    // theirs on the way, hidden until shown); a child of a window with a widget appears in it.
    needs_widget = (w && w->window_class->factory) || ((style & WS_CHILD) && p && p->widget);
  }
  if (needs_widget) alvora::WidgetOf(window);
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

// Only the owning thread may destroy a window; another thread gets ERROR_ACCESS_DENIED, and a
// handle of another process counts as invalid.
BOOL DestroyWindow(HWND window) {
  DWORD thread = 0;
  if (!alvora::OwnerOf(window, &thread, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard guard(WindowLock());
    Window* w = alvora::LookupLocked(window);
    // Reached when a handler of the running teardown calls this again; it reports success and
    // leaves the work to the outer call.
    if (w->destroying) return TRUE;
  }
  alvora::DestroyTree(window, true);
  return TRUE;
}

// Gives the standard answers from the window's record. Each case that needs the record takes the
// lock for itself and drops it before calling into the widget code.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT: {
      {
        std::lock_guard guard(WindowLock());
        Window* w = alvora::LookupLocked(window);
        if (!w) return FALSE;
        // The text is copied, and a null pointer sets an empty title.
        w->title = alvora::Text(reinterpret_cast<LPCWSTR>(lParam));
      }
      alvora::SyncWidgetText(window);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      size_t size = static_cast<size_t>(wParam);
      if (!buffer || size == 0) return 0;
      std::lock_guard guard(WindowLock());
      Window* w = alvora::LookupLocked(window);
      if (!w) {
        buffer[0] = 0;
        return 0;
      }
      // The size in wParam includes the terminator: "Hello" with 4 gives "Hel" and the result 3.
      size_t count = std::min(w->title.size(), size - 1);
      std::copy_n(w->title.begin(), count, buffer);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_SETFONT: {
      {
        std::lock_guard guard(WindowLock());
        Window* w = alvora::LookupLocked(window);
        if (!w) return 0;
        // Only the handle is kept, and WM_GETFONT returns it unchanged.
        w->font = reinterpret_cast<HFONT>(wParam);
      }
      alvora::SyncWidgetFont(window);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard guard(WindowLock());
      Window* w = alvora::LookupLocked(window);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard guard(WindowLock());
      Window* w = alvora::LookupLocked(window);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    default:
      return 0;
  }
}

// Calls the given procedure directly on the current thread without looking the window up, so a
// procedure that replaced another can pass messages on to it.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}
