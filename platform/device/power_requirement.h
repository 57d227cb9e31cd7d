// SPDX-License-Identifier: GPL-3.0-or-later
// Power requirements: what a program needs of the device's power management while it works. The
// program sets one: the display's backlight on ("BKL1:" at D0) while an alarm rings, so that the
// alarm is seen and the device does not sleep through it.
#pragma once

#include "platform/base/types.h"

typedef void* PVOID;

typedef enum _CEDEVICE_POWER_STATE {
  PwrDeviceUnspecified = -1,
  D0 = 0,  // full on
  D1 = 1,  // low on
  D2 = 2,  // standby
  D3 = 3,  // sleep
  D4 = 4,  // off
  PwrDeviceMaximum = 5
} CEDEVICE_POWER_STATE;

#define POWER_NAME 0x00000001u  // pvDevice is a device name

// pvDevice "BKL1:" (the display), DeviceState D0 or D1, DeviceFlags POWER_NAME, no system state:
// while the handle is held the screen does not blank and the machine does not go to sleep. Here
// that is the session's idle inhibition (org.freedesktop.ScreenSaver.Inhibit, or where that is
// absent org.gnome.SessionManager.Inhibit for idleness, on the session bus) and a logind
// inhibitor on the system bus (org.freedesktop.login1.Manager.Inhibit "idle:sleep", mode block,
// which logind allows an active session by default). The handle comes back at once: the requests
// are answered in the thread's message loop, and a request nobody answers within
// kPowerRequestReplyMs holds nothing. The end of the process releases all it holds.
// Where we differ: a requirement that nothing on the desktop honours still gets a handle (the
// device had no way to refuse one either); every other device, state or flag, and a call without
// the process's Qt application, is refused with null and ERROR_NOT_SUPPORTED.
HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE DeviceState, ULONG DeviceFlags,
                           PVOID pvSystemState, ULONG StateFlags);

// Gives up what the requirement holds, also what is still being asked for when its answer comes.
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a handle that is not an unreleased requirement of
// this process. Sends, never waits.
DWORD ReleasePowerRequirement(HANDLE hPowerReq);

constexpr int kPowerRequestReplyMs = 2000;
