// SPDX-License-Identifier: GPL-3.0-or-later
// The process's two objects of the runtime record: the wave player's source and the worker
// thread. They live beside AppState rather than in it so that core/ needs neither class; like
// AppState they are constructed before WinMain and destroyed after it, which joins the worker.
#pragma once

#include "alert/wave_source.h"
#include "alert/worker_thread.h"

struct AlertState {
  WaveSource SoundSource;
  WorkerThread Worker;
};

extern AlertState Alert;

// Resets both objects by value, as ClearAppState does for AppState (a byte-wise clear would
// wipe their hidden parts): the alert and the interactive role call both at their start.
void ClearAlertState();
