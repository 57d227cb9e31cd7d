// SPDX-License-Identifier: GPL-3.0-or-later
// The screensavers a session may have, as fake_session stands in for them, each locked where it
// can tell: what the alert's wake-up asks of them, in order, and what `alvora-notifyd check`
// says of them (with a notification service beside them, for its `lock` line). GNOME Shell ends its
// shield, the lock included, on SetActive(false); its settings daemon owns
// org.freedesktop.ScreenSaver and refuses SimulateUserActivity.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace session_test {

struct StandInScreenSaver {
  const char* name;
  std::vector<std::string> words;  // for SessionWorld::StartServices
  std::vector<std::string> asked;  // the wake-up's calls as the services say them, in order
  const char* screen;              // the check's `screen` line, after the part's name
  const char* tells_lock;          // the screensaver that answers GetActive, or ""
};

inline void PrintTo(const StandInScreenSaver& saver, std::ostream* out) {
  *out << saver.name;
}

inline const std::vector<StandInScreenSaver>& StandInScreenSavers() {
  static const std::vector<StandInScreenSaver> savers = {
      {"Freedesktop",
       {"screensaver"},
       {"screensaver-activity"},
       "org.freedesktop.ScreenSaver takes SimulateUserActivity: the alert wakes the screen",
       ""},
      {"GnomeAlone",
       {"gnome-screensaver", "locked"},
       {"gnome-activity"},
       "org.gnome.ScreenSaver takes SimulateUserActivity: the alert wakes the screen",
       "org.gnome.ScreenSaver"},
      {"GnomeWithTheRefusingProxy",
       {"screensaver-proxy", "gnome-screensaver", "locked"},
       {"screensaver-activity\tNotSupported", "gnome-activity"},
       "org.gnome.ScreenSaver takes SimulateUserActivity: the alert wakes the screen",
       "org.gnome.ScreenSaver"},
      {"NeitherTakesIt",
       {"screensaver-proxy", "gnome-screensaver", "gnome-no-activity", "locked"},
       {"screensaver-activity\tNotSupported", "gnome-activity\tUnknownMethod"},
       "no screensaver takes SimulateUserActivity (org.freedesktop.ScreenSaver answers "
       "org.freedesktop.DBus.Error.NotSupported, org.gnome.ScreenSaver answers "
       "org.freedesktop.DBus.Error.UnknownMethod): the alert does not wake the screen itself; "
       "on a locked screen it leaves that to its notification",
       "org.gnome.ScreenSaver"},
      {"BothTakeIt",
       {"screensaver", "gnome-screensaver", "locked"},
       {"screensaver-activity"},
       "org.freedesktop.ScreenSaver takes SimulateUserActivity: the alert wakes the screen",
       "org.gnome.ScreenSaver"},
  };
  return savers;
}

}  // namespace session_test
