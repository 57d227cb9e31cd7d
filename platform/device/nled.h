// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-LED driver call through which the program switches the vibrator.
#pragma once

#include "platform/base/types.h"

#define NLED_SETTINGS_INFO_ID 2

// LedNum 1 stands for the vibrator. OffOnBlink: 0 off, 1 on; 2 (blink) has no meaning for a
// vibrator and is refused. The timing members are not read.
struct NLED_SETTINGS_INFO {
  UINT LedNum;
  INT OffOnBlink;
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  INT MetaCycleOn;
  INT MetaCycleOff;
};

// Only the settings id NLED_SETTINGS_INFO_ID and LED 1 exist here; anything else answers FALSE
// with ERROR_INVALID_PARAMETER (a null record: ERROR_INVALID_PARAMETER too). The vibrator is a
// force-feedback input device that can rumble where one can be opened, otherwise a switch that
// keeps its state without moving anything; both answer TRUE. A device that stops answering
// answers FALSE with ERROR_GEN_FAILURE once and is given up for the silent switch.
// Safe from any thread.
BOOL NLedSetDevice(UINT nDeviceId, void* pInput);
