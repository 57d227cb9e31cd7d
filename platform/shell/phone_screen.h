// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: what kind of screen the desktop gives the program's windows.
//
// On Wayland a window cannot place itself: move() of a toplevel is ignored, raise() needs an
// activation token, and the global positions Qt reports are guesses (every window thinks it is
// at 0, 0). A phone shell (Phosh) also gives a screen about as narrow as the handheld's, on which
// every toplevel is maximised and each swap of toplevels drops the user into the overview.
#pragma once

namespace alvora {

// The program's windows are on a Wayland compositor.
bool OnWayland();

// The screen's shorter side is at most kPhoneWidth logical pixels and its longer side at least a
// quarter more upright (the handheld's own screen was 240 x 320), half as much again on its side:
// a phone, held upright or turned. A phone turned stays a phone: its windows keep filling the
// screen, while a small desktop screen of 640 x 480 is no phone.
constexpr int kPhoneWidth = 480;
bool PhoneSizedScreen();

// The alert is one window made for the screen, instead of a small bubble in a corner that comes
// and goes: where windows cannot place themselves, or on a phone-sized screen.
bool AlertHasOwnWindow();

}  // namespace alvora
