// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_state.h"

// Keeps the process-wide record; clearing it overwrites handles and pointers without releasing
// them.
AppState App{};

void ClearAppState() {
  App = AppState{};
}
