// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings_store.h"

#include "core/registry_key.h"
#include "core/settings.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/store_faults.h"

// Moves the live record between memory and the registry, one DWORD a value. ReadSettings lays down
// the defaults and overwrites them with what is stored; SaveSettings writes everything back while
// one settings key stays open, the slot columns going through subkeys. last_stored ties the two
// directions together: a load, a landed save and a merge each set it, and TakeOthersStoredChanges
// compares against it to tell another process's edits from this one's. They all work on the global
// Settings, so a save before any load writes whatever that record holds.
LONG OpenHeldKey(HKEY* held, HKEY parent, LPCWSTR path) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(parent, path, 0, KEY_READ | KEY_WRITE, &key);
  if (result == ERROR_SUCCESS) {
    // The old key is closed only once the new one is open, so a failure leaves *held as it was.
    CloseHeldKey(held);
    *held = key;
  }
  return result;
}

LONG CreateHeldKey(HKEY* held, HKEY parent, LPCWSTR path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE, nullptr, &key, &disposition);
  if (result == ERROR_SUCCESS) {
    CloseHeldKey(held);
    *held = key;
  }
  return result;
}

void CloseHeldKey(HKEY* held) {
  if (*held) {
    RegCloseKey(*held);
    *held = nullptr;
  }
}

// The buffer can be written even when the answer is ERROR_INVALID_DATA, so ReadByte, ReadWord and
// ReadSlotColumn read into a local and copy it only on success.
LONG ReadDwordValue(HKEY key, LPCWSTR name, DWORD* buffer) {
  DWORD type = REG_NONE;
  DWORD size = sizeof(DWORD);
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS) return result;
  return type == REG_DWORD ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

LONG WriteDwordValue(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value));
}

namespace {

void ReadByte(HKEY key, LPCWSTR name, int8_t* field) {
  DWORD value = 0;
  // A missing value leaves the default in the field. The cast keeps the low 8 bits: a stored
  // 0xFFFFFFFF reads as -1, and 256 reads as 0.
  if (ReadDwordValue(key, name, &value) == ERROR_SUCCESS) *field = static_cast<int8_t>(value);
}

void ReadWord(HKEY key, LPCWSTR name, int16_t* field) {
  DWORD value = 0;
  if (ReadDwordValue(key, name, &value) == ERROR_SUCCESS) *field = static_cast<int16_t>(value);
}

// Flags and counts are signed: widened with their sign.
void WriteSigned(HKEY key, LPCWSTR name, int32_t value) {
  // -1 is stored as 0xFFFFFFFF, which ReadByte and ReadWord narrow back to -1.
  WriteDwordValue(key, name, static_cast<DWORD>(value));
}

// The settings as this process last read them from the store or wrote them there.
AlarmSettings last_stored = {};

bool SameSlot(const AlarmSlot& a, const AlarmSlot& b) {
  return a.Active == b.Active && a.Minute == b.Minute;
}

// False when the settings key could not be opened: the record then holds the defaults.
bool ReadSettings();

// The last read found the store damaged: the record holds the defaults in place of what the user
// set.
bool store_unreadable = false;

}  // namespace

void LoadSettings() {
  ReadSettings();
  // Taken even when the read failed; the defaults are then the baseline for the next merge.
  last_stored = Settings;
}

bool SettingsUnreadable() {
  return store_unreadable;
}

bool ScheduleAsStored() {
  if (Settings.Active != last_stored.Active) return false;
  for (int day = 0; day < 7; ++day) {
    if (!SameSlot(Settings.Weekly[day], last_stored.Weekly[day]) ||
        !SameSlot(Settings.ThisWeek[day], last_stored.ThisWeek[day])) {
      return false;
    }
  }
  return true;
}

// A three-way merge of the live record, the store and last_stored. With Times 10 in last_stored
// and an unsaved 5 in the live record, a stored 10 keeps the 5, while a stored 20 replaces it:
// where both sides changed a field, the store wins.
bool TakeOthersStoredChanges() {
  // ReadSettings overwrites the global record, so the unsaved edits are set aside here and put
  // back on either way out.
  AlarmSettings live = Settings;
  // A store that cannot be read now says nothing of what others did.
  const bool read = ReadSettings();
  const AlarmSettings stored = Settings;
  if (!read) {
    // last_stored stays untouched, so a later call still finds the changes this one could not
    // read.
    Settings = live;
    return false;
  }
  const AlarmSettings& synced = last_stored;
  bool changed = false;
  const auto take = [&changed](auto* field, const auto& now, const auto& then) {
    // The first test means that nobody else changed the field, the second that the live record
    // already agrees; neither counts as a change.
    if (now == then || *field == now) return;
    *field = now;
    changed = true;
  };
  take(&live.Active, stored.Active, synced.Active);
  take(&live.Times, stored.Times, synced.Times);
  take(&live.Every, stored.Every, synced.Every);
  take(&live.Snooze, stored.Snooze, synced.Snooze);
  take(&live.AllowSnoozeAdj, stored.AllowSnoozeAdj, synced.AllowSnoozeAdj);
  take(&live.Vibra, stored.Vibra, synced.Vibra);
  take(&live.Flight, stored.Flight, synced.Flight);
  take(&live.Volume, stored.Volume, synced.Volume);
  take(&live.LinkFiles, stored.LinkFiles, synced.LinkFiles);
  take(&live.AlreadyWelcome, stored.AlreadyWelcome, synced.AlreadyWelcome);
  for (int day = 0; day < 7; ++day) {
    for (int column = 0; column < 2; ++column) {
      AlarmSlot* slot = column == 0 ? &live.Weekly[day] : &live.ThisWeek[day];
      const AlarmSlot& now = column == 0 ? stored.Weekly[day] : stored.ThisWeek[day];
      const AlarmSlot& then = column == 0 ? synced.Weekly[day] : synced.ThisWeek[day];
      // A slot is taken whole: if another process changed only Active, an unsaved Minute in the
      // same slot is replaced too.
      if (SameSlot(now, then) || SameSlot(*slot, now)) continue;
      *slot = now;
      changed = true;
    }
  }
  // Compared and copied as one time, so that the halves of two different times are never mixed.
  const AlarmTime do_not_now = JoinAlarmTime(stored.DoNot);
  if (do_not_now != JoinAlarmTime(synced.DoNot) && do_not_now != JoinAlarmTime(live.DoNot)) {
    live.DoNot = stored.DoNot;
    changed = true;
  }
  Settings = live;
  // The baseline becomes what the store holds, not the merged record, as the kept live edits are
  // not saved yet.
  last_stored = stored;
  return changed;
}

namespace {

bool ReadSettings() {
  SetDefaultSettings();
  HKEY key = nullptr;
  if (OpenHeldKey(&key, HKEY_CURRENT_USER, SETTINGS_KEY_PATH) != ERROR_SUCCESS) {
    // No key on a first run; a damaged file answers the same, and only the hive tells them apart.
    store_unreadable = alvora::RegistryStoreCondition(FALSE) == ERROR_REGISTRY_CORRUPT;
    return false;
  }
  store_unreadable = false;
  ReadByte(key, u"Active", &Settings.Active);
  ReadWord(key, u"Times", &Settings.Times);
  ReadWord(key, u"Every", &Settings.Every);
  ReadWord(key, u"Snooze", &Settings.Snooze);
  ReadByte(key, u"AllowSnoozeAdj", &Settings.AllowSnoozeAdj);
  ReadByte(key, u"Vibra", &Settings.Vibra);
  ReadByte(key, u"Flight", &Settings.Flight);
  ReadByte(key, u"Volume", &Settings.Volume);
  ReadByte(key, u"LinkFiles", &Settings.LinkFiles);
  ReadByte(key, u"AlreadyWelcome", &Settings.AlreadyWelcome);
  // The halves are read straight into place and the result is not looked at: data of another
  // type that fits in 4 bytes lands in the half.
  ReadDwordValue(key, u"DoNotHi", &Settings.DoNot.High);
  ReadDwordValue(key, u"DoNotLo", &Settings.DoNot.Low);
  ReadSlotColumn(0, u"Weekly");
  ReadSlotColumn(1, u"ThisWeek");
  CloseHeldKey(&key);
  return true;
}

}  // namespace

bool SaveSettings(const HandledRecord* handled) {
  HKEY key = nullptr;
  // When creation fails the writes below fail one by one on the null key. While the key is held
  // the writes are one transaction, committed by the close at the end.
  const LONG created = CreateHeldKey(&key, HKEY_CURRENT_USER, SETTINGS_KEY_PATH);
  WriteSigned(key, u"Active", Settings.Active);
  WriteSigned(key, u"Times", Settings.Times);
  WriteSigned(key, u"Every", Settings.Every);
  WriteSigned(key, u"Snooze", Settings.Snooze);
  WriteSigned(key, u"AllowSnoozeAdj", Settings.AllowSnoozeAdj);
  WriteSigned(key, u"Vibra", Settings.Vibra);
  WriteSigned(key, u"Flight", Settings.Flight);
  WriteSigned(key, u"Volume", Settings.Volume);
  WriteSigned(key, u"LinkFiles", Settings.LinkFiles);
  WriteSigned(key, u"AlreadyWelcome", Settings.AlreadyWelcome);
  WriteDwordValue(key, u"DoNotHi", Settings.DoNot.High);
  WriteDwordValue(key, u"DoNotLo", Settings.DoNot.Low);
  WriteSlotColumn(0, u"Weekly");
  WriteSlotColumn(1, u"ThisWeek");
  if (handled) {
    HKEY record = nullptr;
    CreateHeldKey(&record, HKEY_CURRENT_USER, QUICK_KEY_PATH);
    const AlarmTimeHalves fired = SplitAlarmTime(handled->Fired);
    WriteDwordValue(record, u"HandledHi", fired.High);
    WriteDwordValue(record, u"HandledLo", fired.Low);
    WriteDwordValue(record, u"RingOwed", handled->RingOwed);
    const AlarmTimeHalves next = SplitAlarmTime(handled->Next);
    WriteDwordValue(record, u"AlarmTimeHi", next.High);
    WriteDwordValue(record, u"AlarmTimeLo", next.Low);
    // Closed before the settings key, so that the close below is the last one and commits the
    // record along with the settings.
    CloseHeldKey(&record);
  }
  // The last handle's close commits the transaction (or answers why it was undone).
  const LONG committed = key ? RegCloseKey(key) : ERROR_INVALID_HANDLE;
  const bool landed = created == ERROR_SUCCESS && committed == ERROR_SUCCESS;
  // After a failed save the store still holds the old values. Moving the baseline anyway would
  // make them look like another process's change, and the next merge would undo the live edits.
  if (landed) last_stored = Settings;
  return landed;
}

namespace {

AlarmSlot* Column(int column) {
  return column == 0 ? Settings.Weekly : Settings.ThisWeek;
}

// The subkey path first; once the key is open the same buffer holds the value names.
void SubkeyPath(WCHAR* buffer, LPCWSTR sub_key) {
  lstrcpyW(buffer, SETTINGS_KEY_PATH);
  lstrcatW(buffer, sub_key);
}

}  // namespace

void ReadSlotColumn(int column, LPCWSTR sub_key) {
  WCHAR name[MAX_PATH];
  SubkeyPath(name, sub_key);
  HKEY key = nullptr;
  // Without the subkey the column keeps the defaults that ReadSettings has just set.
  if (OpenHeldKey(&key, HKEY_CURRENT_USER, name) != ERROR_SUCCESS) return;
  AlarmSlot* slots = Column(column);
  // The index is a DayIndex, so Minute0 and Active0 are Monday's and Minute6 and Active6 Sunday's.
  // Each value is read on its own: a missing one leaves just that half of the slot at its default.
  for (unsigned short day = 0; day < 7; ++day) {
    DWORD value = 0;
    wsprintfW(name, u"Minute%hu", day);
    if (ReadDwordValue(key, name, &value) == ERROR_SUCCESS) {
      slots[day].Minute = static_cast<int32_t>(value);
    }
    value = 0;
    wsprintfW(name, u"Active%hu", day);
    if (ReadDwordValue(key, name, &value) == ERROR_SUCCESS) {
      slots[day].Active = static_cast<int8_t>(value);
    }
  }
  CloseHeldKey(&key);
}

void WriteSlotColumn(int column, LPCWSTR sub_key) {
  WCHAR name[MAX_PATH];
  SubkeyPath(name, sub_key);
  HKEY key = nullptr;
  CreateHeldKey(&key, HKEY_CURRENT_USER, name);
  const AlarmSlot* slots = Column(column);
  for (unsigned short day = 0; day < 7; ++day) {
    wsprintfW(name, u"Minute%hu", day);
    // Written for inactive slots too, so that the time behind an unticked box survives a restart.
    WriteDwordValue(key, name, static_cast<DWORD>(slots[day].Minute));
    wsprintfW(name, u"Active%hu", day);
    WriteSigned(key, name, slots[day].Active);
  }
  CloseHeldKey(&key);
}
