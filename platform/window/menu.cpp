// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window/menu.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/resource_formats.h"
#include "platform/window/menu_model.h"

namespace alvora {
namespace {

// Keeps the process's menus in one table from handle to item list and carries out the menu calls
// on it. A call takes table_mutex, finds the menu, names an item through Locate and then reads or
// changes it, so the helpers that work on Menu pointers expect the lock to be held already. Items
// refer to pop-ups by handle and a pop-up points back to its holder; InsertItem keeps these links
// free of cycles, which lets the recursive helpers end. The resource loader builds through the
// public calls and so runs without the lock.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;
constexpr UINT kBitmapItem = 0x0004;
constexpr UINT kOwnerDrawItem = 0x0100;

// A command has an id and a null popup, a pop-up has a handle and id 0, and a separator has
// neither and no text.
struct MenuItem {
  UINT flags = 0;  // kStateBits, MF_POPUP, MF_SEPARATOR
  UINT id = 0;
  HMENU popup = nullptr;
  std::u16string text;
};

// A null owner means the menu stands alone; only then can it be put into an item or be destroyed
// through DestroyMenu.
struct Menu {
  std::vector<MenuItem> items;
  HMENU owner = nullptr;  // the menu whose item holds this pop-up
};

// One table for the process: menus are small, and the callers are few. The counter is never
// rewound, so a handle names one menu for the life of the process.
std::mutex table_mutex;
// Allocated once and never freed, so the table is still there while static objects are being
// destroyed.
std::unordered_map<HMENU, Menu>& Table() {
  static auto* table = new std::unordered_map<HMENU, Menu>();
  return *table;
}
// Guarded by table_mutex. It is stepped before use, so the first handle is 0x4D004 and the second
// 0x4D008.
uintptr_t next_handle = 0x4D000;

// The caller holds table_mutex and drops the pointer with it. Adding other menus does not move an
// entry, but erasing this one leaves the pointer dangling.
Menu* Find(HMENU menu) {
  auto it = Table().find(menu);
  return it == Table().end() ? nullptr : &it->second;
}

HMENU NewMenu() {
  std::lock_guard<std::mutex> lock(table_mutex);
  next_handle += 4;
  HMENU handle = reinterpret_cast<HMENU>(next_handle);
  Table().emplace(handle, Menu{});
  return handle;
}

// The menu (and its handle, when asked) and the index of the item that (position, flags) names,
// searching pop-ups depth first for a command. Null when there is none.
Menu* Locate(HMENU handle, UINT position, UINT flags, size_t* index, HMENU* holder = nullptr) {
  Menu* menu = Find(handle);
  if (!menu) return nullptr;
  // A position is looked up in this menu alone, without entering its pop-ups.
  if (flags & MF_BYPOSITION) {
    if (position >= menu->items.size()) return nullptr;
    *index = position;
    if (holder) *holder = handle;
    return menu;
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    // A pop-up item is never matched itself, only its contents, so it can be named by position
    // only. If a command number occurs twice, the first in depth-first order wins.
    if (item.popup) {
      if (Menu* found = Locate(item.popup, position, flags, index, holder)) return found;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == position) {
      *index = i;
      if (holder) *holder = handle;
      return menu;
    }
  }
  return nullptr;
}

// Is candidate the menu itself or any menu above it? Appending it would make a cycle.
bool IsSelfOrAncestor(HMENU candidate, HMENU menu) {
  for (HMENU at = menu; at;) {
    if (at == candidate) return true;
    Menu* m = Find(at);
    at = m ? m->owner : nullptr;
  }
  return false;
}

// The caller holds table_mutex. Pop-up handles are copied out first because erasing the entry
// frees the item list. Owner links are not looked at, so the caller must see to it that no
// remaining item holds the top menu.
void DestroyTree(HMENU handle) {
  Menu* menu = Find(handle);
  if (!menu) return;
  std::vector<HMENU> popups;
  for (const MenuItem& item : menu->items) {
    if (item.popup) popups.push_back(item.popup);
  }
  Table().erase(handle);
  for (HMENU popup : popups) DestroyTree(popup);
}

// The checks that can refuse the call come before the first change, so a failed call leaves the
// menus as they were.
BOOL InsertItem(HMENU menu, bool append, UINT position, UINT flags, UINT_PTR id_or_popup,
                LPCWSTR text) {
  std::lock_guard<std::mutex> lock(table_mutex);
  Menu* target = Find(menu);
  if (!target) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Pictures and owner-drawn items are not drawn here; the column breaks are only layout hints.
  if (flags & (kBitmapItem | kOwnerDrawItem)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  MenuItem item;
  item.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
  // The separator bit outranks the others: state and pop-up bits passed with it are dropped, and
  // text and id_or_popup are ignored.
  if (flags & MF_SEPARATOR) {
    item.flags = MF_SEPARATOR;
  } else {
    if (!text) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    item.text = text;
  }
  if (item.flags & MF_POPUP) {
    HMENU popup = reinterpret_cast<HMENU>(id_or_popup);
    Menu* sub = Find(popup);
    if (!sub) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // There is one owner link per pop-up, so it can sit in one item at a time. If menu A holds B,
    // appending A to B is refused, since the walk up from B reaches A.
    if (sub->owner || IsSelfOrAncestor(popup, menu)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    item.popup = popup;
  } else if (!(item.flags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(id_or_popup);
  }

  // The place to insert at, in the menu that holds the named item.
  Menu* where = target;
  HMENU where_handle = menu;
  size_t index = target->items.size();
  // Appending, position -1 and a position at or past the end keep index at the item count: with 3
  // items, position 3 appends and position 2 goes before the last. Otherwise Locate sets index,
  // and for a command number the holder may be a nested pop-up.
  if (!append &&
      !((flags & MF_BYPOSITION) && (position == 0xFFFFFFFFu || position >= target->items.size()))) {
    where = Locate(menu, position, flags & MF_BYPOSITION, &index, &where_handle);
    if (!where) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (item.popup) {
    if (IsSelfOrAncestor(item.popup, where_handle)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The owner is the menu that receives the item, which may be a pop-up below the one passed in.
    // Find cannot fail here, as the handle was resolved above under the same lock.
    Find(item.popup)->owner = where_handle;
  }
  where->items.insert(where->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return TRUE;
}

BOOL TakeItem(HMENU menu, UINT position, UINT flags, bool destroy_popup) {
  std::lock_guard<std::mutex> lock(table_mutex);
  Menu* target = Find(menu);
  if (!target) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  size_t index = 0;
  Menu* where = Locate(menu, position, flags, &index);
  if (!where) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read before the erase, which destroys the item or moves the next one into its place.
  HMENU popup = where->items[index].popup;
  where->items.erase(where->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (popup) {
    if (destroy_popup) {
      DestroyTree(popup);
    } else if (Menu* sub = Find(popup)) {
      // Without this the pop-up would still count as held, and InsertItem and DestroyMenu would
      // refuse it.
      sub->owner = nullptr;
    }
  }
  return TRUE;
}

void CopySnapshot(HMENU handle, MenuSnapshot* out) {
  Menu* menu = Find(handle);
  if (!menu) return;
  for (const MenuItem& item : menu->items) {
    MenuSnapshot::Item copy;
    copy.id = item.id;
    copy.text = item.text;
    copy.separator = (item.flags & MF_SEPARATOR) != 0;
    // Either bit disables the copy; the difference between grayed and disabled is not carried
    // over.
    copy.enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    copy.checked = (item.flags & MF_CHECKED) != 0;
    if (item.popup) {
      copy.popup = std::make_shared<MenuSnapshot>();
      CopySnapshot(item.popup, copy.popup.get());
    }
    out->items.push_back(std::move(copy));
  }
}

// Must run without table_mutex, because the public calls used here lock it themselves and it is
// not recursive. On false the items added so far stay in menu, for the caller to destroy.
bool BuildFromTemplate(HMENU menu, const std::vector<MenuTemplateItem>& items) {
  for (const MenuTemplateItem& source : items) {
    UINT flags = 0;
    if (source.flags & kMenuGrayed) flags |= MF_GRAYED;
    if (source.flags & 0x0002) flags |= MF_DISABLED;
    if (source.flags & kMenuChecked) flags |= MF_CHECKED;
    bool separator = (source.flags & kMenuSeparator) ||
                     (!(source.flags & kMenuPopup) && source.id == 0 && source.text.empty());
    if (source.flags & kMenuPopup) {
      HMENU popup = CreatePopupMenu();
      // The pop-up is filled before it is attached, so after either failure it has no owner and
      // DestroyMenu accepts it.
      if (!BuildFromTemplate(popup, source.items) ||
          !AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                       source.text.c_str())) {
        DestroyMenu(popup);
        return false;
      }
    } else if (separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (!AppendMenuW(menu, flags, source.id, source.text.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace

// One lock covers the whole tree, so the copy cannot mix states from before and after another
// thread's change.
bool SnapshotMenu(HMENU menu, MenuSnapshot* out) {
  std::lock_guard<std::mutex> lock(table_mutex);
  out->items.clear();
  if (!Find(menu)) return false;
  CopySnapshot(menu, out);
  return true;
}

}  // namespace alvora

using alvora::Find;
using alvora::Locate;
using alvora::table_mutex;

HMENU CreateMenu() {
  return alvora::NewMenu();
}

HMENU CreatePopupMenu() {
  return alvora::NewMenu();
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return alvora::InsertItem(menu, true, 0, flags, id_or_popup, text);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return alvora::InsertItem(menu, false, position, flags, id_or_popup, text);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return alvora::TakeItem(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return alvora::TakeItem(menu, position, flags, false);
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  // A bad position gives null without setting the last error, unlike an unknown menu.
  if (position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0xFFFFFFFFu;
  }
  if (position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const auto& item = m->items[static_cast<size_t>(position)];
  return item.popup ? 0xFFFFFFFFu : item.id;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_units, UINT flags) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  size_t index = 0;
  alvora::Menu* where = Locate(menu, item, flags, &index);
  if (!where) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string& text = where->items[index].text;
  // Tested before max_units, so a length query may pass 0 for it.
  if (!buffer) return static_cast<int>(text.size());
  if (max_units <= 0) return 0;
  // One unit is kept for the terminator: a text of 7 units with max_units 5 copies 4 and answers
  // 4. The check above keeps the subtraction from going negative before the cast.
  size_t units = std::min(text.size(), static_cast<size_t>(max_units - 1));
  std::memcpy(buffer, text.data(), units * sizeof(WCHAR));
  buffer[units] = 0;
  return static_cast<int>(units);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0xFFFFFFFFu;
  }
  size_t index = 0;
  alvora::Menu* where = Locate(menu, item, flags, &index);
  if (!where) return 0xFFFFFFFFu;
  const auto& found = where->items[index];
  UINT state = found.flags;
  if (found.popup) {
    alvora::Menu* sub = Find(found.popup);
    // A grayed pop-up with 3 items answers 0x0001 | 0x0010 | 0x0300 = 0x0311. The count keeps its
    // low 8 bits, so 256 items read as 0.
    state |= MF_POPUP | ((sub ? static_cast<UINT>(sub->items.size()) & 0xFF : 0) << 8);
  }
  return state;
}

namespace {

// Sets the state bits of mask on one item (flags: MF_BYPOSITION or by command) to those of bits;
// answers the item's old bits of mask, or 0xFFFFFFFF when the menu or the item is not there.
DWORD ChangeItemState(HMENU menu, UINT item, UINT flags, UINT mask, UINT bits) {
  std::lock_guard<std::mutex> lock(table_mutex);
  if (!Find(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0xFFFFFFFFu;
  }
  size_t index = 0;
  alvora::Menu* where = Locate(menu, item, flags & MF_BYPOSITION, &index);
  if (!where) return 0xFFFFFFFFu;
  UINT& state = where->items[index].flags;
  DWORD previous = state & mask;
  // Bits outside mask survive: a grayed and checked item, 0x0009, enabled through EnableMenuItem
  // becomes 0x0008, and the answer is 0x0001.
  state = (state & ~mask) | (bits & mask);
  return previous;
}

}  // namespace

// The enable argument carries both the addressing flag and the new state; the mask keeps
// MF_BYPOSITION out of the stored bits.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  return ChangeItemState(menu, item, enable, MF_GRAYED | MF_DISABLED, enable);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  return ChangeItemState(menu, item, check, MF_CHECKED, check);
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(table_mutex);
  alvora::Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Destroying a held pop-up would leave a dead handle in its holder's item.
  if (m->owner) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  alvora::DestroyTree(menu);
  return TRUE;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_MENU);
  if (!resource) return nullptr;
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  std::vector<alvora::MenuTemplateItem> items;
  if (!alvora::ParseMenuTemplate(bytes, SizeofResource(instance, resource), &items)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  if (!alvora::BuildFromTemplate(menu, items)) {
    // This also removes the pop-ups already attached. The error is set afterwards, so it replaces
    // whatever the failed build left.
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}
