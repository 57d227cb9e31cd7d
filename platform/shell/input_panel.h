// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: the phone shell's on-screen keyboard as the handheld's input panel.
//
// On Phosh the keyboard (squeekboard) serves sm.puri.OSK0 on the session bus: SetVisible raises
// and lowers it, its Visible property says whether it is up. Qt 6.4 does not speak the Wayland
// text-input protocol through which an app would otherwise summon it (and would ask for a digits
// layout), so the program's input-panel control asks over the bus. When the panel is up the shell
// shrinks the window to the space above it, so the screen frame's size already leaves it out.
//
// Only on Wayland; elsewhere the panel is never up and nothing is asked. Calls never wait for the
// keyboard: a bus call goes out and its answer is not awaited.
#pragma once

#include "platform/base/types.h"

namespace alvora {

// Whether the keyboard last said it is up.
bool InputPanelShown();

// The dialog holds an input-panel control: while an edit field of the dialog has the keyboard
// focus, the panel is asked up, and down again when the focus leaves the edit fields (or the
// control goes).
void RaisePanelForEditsOf(HWND dialog);
void StopRaisingPanelFor(HWND dialog);

// A phone has no keyboard but the panel: an edit field of any window (a dialog without the
// control, the grid's time editor) that takes the focus after a tap, rather than a key, asks the
// panel up too. Called for every window of the screen frame; idempotent.
void RaisePanelForTappedEdits();

}  // namespace alvora
