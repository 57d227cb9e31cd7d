// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

// Holds the one live settings record, resets it to defaults and turns a Volume value into the
// level of an alert's first ring.
AlarmSettings Settings{};

void SetDefaultSettings() {
  // Clearing first leaves every flag, slot and DoNot that is not set below at 0, whatever the
  // record held.
  Settings = AlarmSettings{};
  Settings.Active = 1;
  for (int day = 0; day < 7; ++day) {
    int32_t minute = day < 5 ? 7 * 60 : 8 * 60;
    Settings.Weekly[day].Minute = minute;
    Settings.ThisWeek[day].Minute = minute;
  }
  Settings.Times = 10;
  Settings.Every = 60;
  Settings.Snooze = 300;
  Settings.Volume = VOLUME_MEDIUM;
}

DWORD VolumeLevelWord(LONG volume) {
  switch (volume) {
    case VOLUME_SILENT:
      return 0x00000000u;
    case VOLUME_LOW:
      return 0xAAAAAAAAu;
    case VOLUME_MEDIUM:
      return 0xDDDDDDDDu;
    case VOLUME_ASCENDING:
      // The alert raises it by 0x11111111 per ring: eight steps reach 0xFFFFFFFF exactly.
      return 0x77777777u;
    default:
      return 0xFFFFFFFFu;
  }
}
