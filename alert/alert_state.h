// SPDX-License-Identifier: GPL-3.0-or-later
// The process's objects of the alert's runtime record: the wave player's source, the worker
// thread and the run's bookkeeping of the schedule. They live beside AppState rather than in it
// so that core/ needs none of them; like
// AppState they are constructed before WinMain and destroyed after it, which joins the worker.
#pragma once

#include "alert/alert_bookkeeping.h"
#include "alert/wave_source.h"
#include "alert/worker_thread.h"

struct AlertState {
  WaveSource SoundSource;
  WorkerThread Worker;
  // What the start found and left of the schedule's work; the alert window's tries go on with it.
  AlertBookkeeping Bookkeeping;
};

extern AlertState Alert;

// Resets the objects by value, as ClearAppState does for AppState (a byte-wise clear would
// wipe their hidden parts): the alert and the interactive role call both at their start.
void ClearAlertState();
