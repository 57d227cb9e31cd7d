// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/shell only: waking the screen for a notification that asks for it.
#pragma once

namespace alvora {

// Tells the desktop's screensaver that the user is active, which unblanks the screen and resets
// its idle time: SimulateUserActivity of org.freedesktop.ScreenSaver on the session bus, or where
// that is refused or missing, of org.gnome.ScreenSaver. Nothing that can end a lock is sent (never
// SetActive(false)): where neither takes the call, the screen is left to the alert's
// notification. Nothing is waited for: the second call, where needed, follows the first one's
// answer in the thread's message loop. False when there is no session bus to tell.
bool WakeDisplay();

}  // namespace alvora
