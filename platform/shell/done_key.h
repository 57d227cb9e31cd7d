// SPDX-License-Identifier: GPL-3.0-or-later
// The word on the navigation bar's Done key.
#pragma once

#include <string>

#include "platform/shell/shell_strings.h"

namespace alvora {

// The word in the program's language: IDS_DONE_KEY (IDS_DONE_KEY_CANCEL for the cancel key) of
// the running executable, or the English word where the executable carries no such string.
std::u16string DoneKeyText(bool cancel = false);

}  // namespace alvora
