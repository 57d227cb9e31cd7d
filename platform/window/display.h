// SPDX-License-Identifier: GPL-3.0-or-later
// Which display the process's windows use. Only the interactive role needs to know: a process
// that must ring runs on an offscreen display when no real one can be reached.
#pragma once

namespace alvora {

// Makes the Qt application if there is none yet, then answers whether its windows reach a real
// display (false when it fell back to the offscreen platform or no application could be made).
bool HasRealDisplay();

}  // namespace alvora
