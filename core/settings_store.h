// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmSettings in the registry of the current user, one REG_DWORD per field, below
// HKEY_CURRENT_USER "Software\VUQ\Alvora\" and its subkeys "Weekly" and "ThisWeek".
#pragma once

#include "core/settings.h"
#include "platform/base/types.h"

#define SETTINGS_KEY_PATH u"Software\\VUQ\\Alvora\\"
// The pending alarm and the alert role's record of what it handled (core/schedule.h).
#define QUICK_KEY_PATH SETTINGS_KEY_PATH u"Quick\\"

// Defaults first, then every field for which a usable value is stored. A damaged store reads as
// the defaults (TellDamagedStoreIfFound, core/not_durable_notice.h, tells the user).
void LoadSettings();
// The last load found the store damaged (not merely empty): what the record holds is not what the
// user set, and says nothing of the alarm the service holds.
bool SettingsUnreadable();
// The master switch and the slots of the live record are as this process last read or wrote them.
bool ScheduleAsStored();
// The alert role's record of the occurrence whose roll-over a save holds, in the subkey "Quick"
// ("HandledHi", "HandledLo", "RingOwed", and the next alarm's "AlarmTimeHi", "AlarmTimeLo"):
// saved with the roll-over, so that a second start for the same occurrence (the service starts
// an alert again that died) finds it rolled over and knows whether its ring had already sounded.
struct HandledRecord {
  AlarmTime Fired;
  DWORD RingOwed;  // 1 until the occurrence's first ring has sounded
  AlarmTime Next;  // the alarm to be set after it
};

// Writes every field, and the record when given. The settings key stays open for the whole save,
// subkeys included, so the registry commits the save as one: all of it lands or none. A failure
// is said once on stderr by the registry; the live record is never changed by it. True when the
// save landed.
bool SaveSettings(const HandledRecord* handled = nullptr);
// Takes into the live record what another process has stored since this one last loaded or
// saved (the alert's roll-over of a fired day): each field, each slot and DoNot that the store
// holds otherwise than then gets the stored value, the rest keep the live one. True when the live
// record changed. For a process whose save could otherwise write older settings over newer ones.
bool TakeOthersStoredChanges();

// The 14 values of one column (0 Weekly, 1 ThisWeek) in its subkey ("Weekly", "ThisWeek").
void ReadSlotColumn(int column, LPCWSTR sub_key);
void WriteSlotColumn(int column, LPCWSTR sub_key);
