// SPDX-License-Identifier: GPL-3.0-or-later
// The vibrator switch and the vibration pattern of one ring.
#pragma once

#include "alert/alert_state.h"
#include "platform/base/types.h"

// Switches the vibrator on (1) or off (0); failures (no vibrator) are ignored.
void SetVibrator(LONG state);

// Thread procedure for Alert.Worker: on 500 ms, off 500 ms, on 1000 ms, off. Polls the worker's
// stop flag between sleeps; exit code 1 when it ran to its end, 2 when it ended early. The
// parameter is ignored.
DWORD WINAPI VibrationPattern(LPVOID parameter);
