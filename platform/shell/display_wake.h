// For platform/shell only: waking the screen for a notification that asks for it.
#pragma once

namespace alvora {

// Tells the desktop's screensaver (org.freedesktop.ScreenSaver on the session bus) that the user
// is active, which unblanks the screen and resets its idle time. Nothing is waited for; false
// when there is no session bus to tell.
bool WakeDisplay();

}  // namespace alvora
