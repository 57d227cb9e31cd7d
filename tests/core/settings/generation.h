// SPDX-License-Identifier: GPL-3.0-or-later
// Settings that all derive from one generation number, so that a reader can tell from each value
// which save wrote it, and whether all of them came from the same one.
#pragma once

#include "core/settings.h"

inline bool SameSettings(const AlarmSettings& a, const AlarmSettings& b) {
  bool same = a.Active == b.Active && a.Times == b.Times && a.Every == b.Every &&
              a.Snooze == b.Snooze && a.AllowSnoozeAdj == b.AllowSnoozeAdj && a.Vibra == b.Vibra &&
              a.Flight == b.Flight && a.Volume == b.Volume && a.LinkFiles == b.LinkFiles &&
              a.AlreadyWelcome == b.AlreadyWelcome && a.DoNot.Low == b.DoNot.Low &&
              a.DoNot.High == b.DoNot.High;
  for (int d = 0; d < 7; ++d) {
    same = same && a.Weekly[d].Active == b.Weekly[d].Active &&
           a.Weekly[d].Minute == b.Weekly[d].Minute &&
           a.ThisWeek[d].Active == b.ThisWeek[d].Active &&
           a.ThisWeek[d].Minute == b.ThisWeek[d].Minute;
  }
  return same;
}

inline void FillGeneration(int generation) {
  SetDefaultSettings();
  auto bit = [generation](int n) { return static_cast<int8_t>((generation >> n) & 1); };
  Settings.Active = bit(0);
  Settings.Times = static_cast<int16_t>(generation % 30000);
  Settings.Every = static_cast<int16_t>(generation % 29999);
  Settings.Snooze = static_cast<int16_t>(generation % 29998);
  Settings.AllowSnoozeAdj = bit(1);
  Settings.Vibra = bit(2);
  Settings.Flight = bit(3);
  Settings.Volume = static_cast<int8_t>(generation % 5);
  Settings.LinkFiles = bit(4);
  Settings.AlreadyWelcome = bit(5);
  Settings.DoNot.Low = static_cast<DWORD>(generation);
  Settings.DoNot.High = static_cast<DWORD>(generation) ^ 0x5A5A5A5Au;
  for (int day = 0; day < 7; ++day) {
    Settings.Weekly[day] = AlarmSlot{bit(day), generation + day};
    Settings.ThisWeek[day] = AlarmSlot{bit(day + 1), generation - day};
  }
}

// The generation the live settings hold, or -1 when they are not wholly one generation's.
inline int WholeGeneration() {
  AlarmSettings live = Settings;
  int generation = static_cast<int>(live.DoNot.Low);
  FillGeneration(generation);
  bool whole = SameSettings(live, Settings);
  Settings = live;
  return whole ? generation : -1;
}
