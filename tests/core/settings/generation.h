// Settings that all derive from one generation number, so that a reader can tell from each value
// which save wrote it.
#pragma once

#include "core/settings.h"

inline void FillGeneration(int generation) {
  SetDefaultSettings();
  Settings.Times = static_cast<int16_t>(generation % 30000);
  Settings.Every = static_cast<int16_t>(generation % 30000);
  Settings.Snooze = static_cast<int16_t>(generation % 30000);
  Settings.DoNot.Low = static_cast<DWORD>(generation);
  Settings.DoNot.High = static_cast<DWORD>(generation);
  for (int day = 0; day < 7; ++day) {
    Settings.Weekly[day].Minute = generation;
    Settings.ThisWeek[day].Minute = generation;
  }
}
