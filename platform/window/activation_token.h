// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: a token of the Wayland compositor's window activation
// (xdg-activation-v1) for a process that was started without one.
#pragma once

#include <string>

namespace alvora {

// The token that the launcher of this process gave it: XDG_ACTIVATION_TOKEN, else the X11
// startup id DESKTOP_STARTUP_ID (GNOME Shell hands applications only that one, and its
// compositor takes it as an activation token). Empty when there is neither.
std::string LauncherActivationToken();

// Asks the compositor of WAYLAND_DISPLAY, on a connection of its own, for a token that names no
// input event and no surface. A compositor that follows its focus rules (sway) does not give the
// focus for such a token but marks the window urgent, so the user sees where it is. Empty when
// there is no Wayland display, it does not offer xdg-activation-v1, or it does not answer within
// bound_ms. The windowed side's (activation_token.cpp); the background roles' image, which raises
// no window, answers none.
std::string RequestActivationToken(int bound_ms);

}  // namespace alvora
