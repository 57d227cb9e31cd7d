// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: a copy of a menu's items that the Qt side can turn into widgets without
// holding the menu table's lock (soft keys, the bubble's drop-down, TrackPopupMenuEx).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace alvora {

struct MenuSnapshot {
  struct Item {
    UINT id = 0;  // 0 for pop-ups and separators
    std::u16string text;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    std::shared_ptr<MenuSnapshot> popup;  // the items of a pop-up
  };
  std::vector<Item> items;
};

// False (and an empty copy) for a menu that is not open.
bool SnapshotMenu(HMENU menu, MenuSnapshot* out);

}  // namespace alvora
