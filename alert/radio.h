// SPDX-License-Identifier: GPL-3.0-or-later
// Switching the phone radio on for an alert (the "Turn off flight mode" option).
#pragma once

#include "platform/base/types.h"

// Asks the radio to come on and register automatically, but only when it is off; never switches
// it off. 1 when the registration request was accepted, 0 otherwise (radio already on, no
// cellular line, any step failed). Synchronous; it does not wait for the radio to come up.
LONG WakeRadio();
