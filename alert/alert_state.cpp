// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/alert_state.h"

// Holds the alert record; a reset overwrites its pointers without releasing them.
AlertState Alert{};

void ClearAlertState() {
  Alert = AlertState{};
}
