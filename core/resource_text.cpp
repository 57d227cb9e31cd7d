// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/resource_text.h"

#include "core/app_state.h"
#include "platform/base/resource.h"

// Loads a string through App.Instance, set beforehand, into the caller's buffer, untouched when
// units is not positive.
LPCWSTR LoadResourceText(UINT id, LPWSTR buffer, int units) {
  if (units <= 0) return buffer;
  buffer[0] = 0;
  LoadStringW(App.Instance, id, buffer, units);
  return buffer;
}
