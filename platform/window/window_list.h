// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ and tools/: every top-level window of the user's processes, as FindWindowW sees
// them (this process's first).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace alvora {

struct TopLevelWindow {
  HWND window;
  DWORD process;
  std::u16string class_name;
  std::u16string title;
};

std::vector<TopLevelWindow> ListUserWindows();

}  // namespace alvora
