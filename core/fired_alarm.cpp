// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fired_alarm.h"

#include "core/next_alarm.h"
#include "core/registry_key.h"
#include "core/roll_over.h"
#include "core/schedule.h"
#include "core/settings_store.h"
#include "core/window_messages.h"

int HandleFiredAlarm(AlarmTime fired, bool* saved, bool ring_to_sound, const FoundLate* found,
                     PassedOver* passed, bool rings_anyway) {
  const int ring = found ? RollOverPassedOccurrences(fired, found->Now, found->LateSeconds, passed)
                         : RollOverFiredDay(fired);
  // The next alarm is recorded already with the roll-over: it is set only after the ring, and
  // a kill after it is set leaves nobody to record it.
  const HandledRecord handled = {
      fired, (ring || rings_anyway) && ring_to_sound ? 1u : 0u,
      Settings.Active ? NextAlarmTime(Settings, LocalAlarmTimeNow(), &fired) : 0};
  const bool landed = SaveSettings(&handled);
  if (saved) *saved = landed;
  // A running main window takes the rolled-over settings, so its own later saves carry them.
  SendToMainWindow(MSG_RELOAD_SETTINGS);
  return ring;
}

void ScheduleNextAlarmAfterRing(AlarmTime fired) {
  HKEY record = nullptr;
  // Held across the schedule, so that its Quick values and this record are one commit.
  CreateHeldKey(&record, HKEY_CURRENT_USER, QUICK_KEY_PATH);
  ScheduleNextAlarm(&fired);
  if (StoredHandledOccurrence() == fired && StoredRingOwed()) WriteQuickValue(u"RingOwed", 0);
  CloseHeldKey(&record);
}

AlarmTime StoredHandledOccurrence() {
  AlarmTimeHalves handled;
  handled.High = ReadQuickValue(u"HandledHi", 0);
  handled.Low = ReadQuickValue(u"HandledLo", 0);
  return JoinAlarmTime(handled);
}

bool StoredRingOwed() {
  return ReadQuickValue(u"RingOwed", 0) != 0;
}
