// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/alert_instance.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "alert/alert_bookkeeping.h"
#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "alert/snooze_end.h"
#include "app/roles.h"
#include "core/app_state.h"
#include "core/fired_alarm.h"
#include "core/next_alarm.h"
#include "core/not_durable_notice.h"
#include "core/resource_text.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings_store.h"
#include "core/window_messages.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/notify/notify.h"
#include "platform/registry/store_faults.h"
#include "platform/shell/desktop_notice.h"
#include "res/resource.h"

namespace {

bool ReadDigits(const WCHAR*& text, int count, WORD* value) {
  int result = 0;
  for (int i = 0; i < count; ++i, ++text) {
    if (*text < u'0' || *text > u'9') return false;
    result = result * 10 + (*text - u'0');
  }
  *value = static_cast<WORD>(result);
  return true;
}

bool ReadSeparator(const WCHAR*& text, WCHAR separator) {
  if (*text != separator) return false;
  ++text;
  return true;
}

// The user hears of the alarms that would have rung but came too late: the computer was off or
// asleep at their time, the service that starts the program was not running, or the clock was
// set forward over them. One notice names them all, a line each.
void TellMissedAlarms(const PassedOver& passed) {
  if (passed.ToldCount == 0) return;
  WCHAR picture[64];
  LoadResourceText(IDS_MISSED_DATE, picture, 64);
  WCHAR format[RESOURCE_TEXT_UNITS];
  LoadResourceText(IDS_MISSED_TEXT, format, RESOURCE_TEXT_UNITS);
  std::u16string text;
  for (int i = 0; i < passed.ToldCount; ++i) {
    const AlarmTime fired = passed.Told[i];
    FILETIME file = {static_cast<DWORD>(fired & 0xFFFFFFFFu), static_cast<DWORD>(fired >> 32)};
    SYSTEMTIME when = {};
    FileTimeToSystemTime(&file, &when);
    WCHAR day[64] = {};
    WCHAR time[64] = {};
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &when, picture, day, 64)) day[0] = 0;
    if (!GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, time, 64)) time[0] = 0;
    // The translated text holds exactly two %s, the day and then the time (a check of the string
    // tables sees to it); the buffers bound what it can become.
    WCHAR line[RESOURCE_TEXT_UNITS + 128];
    wsprintfW(line, format, day, time);
    if (!text.empty()) text += u'\n';
    text += line;
  }
  WCHAR title[RESOURCE_TEXT_UNITS];
  ShowDesktopNotice(LoadResourceText(IDS_MISSED_TITLE, title, RESOURCE_TEXT_UNITS), text.c_str());
}

// How late the occurrence is: what the service counted, but never less than its reading lies
// before now. A start by hand, a stale line of the service's state or a request for a past
// time comes with "+0" however old its reading is. The readings are compared in real time: the
// clock's offset may have risen since (a reading in a spring-forward gap rings at the gap's end,
// on time), which the lenient reading of LocalClockOffsetAt never counts as lateness.
uint64_t LateSecondsOf(const AnnouncedAlarm* announced, AlarmTime fired, AlarmTime now) {
  const int64_t by_reading = static_cast<int64_t>(now / ALARM_TIME_UNITS_PER_SECOND) -
                             static_cast<int64_t>(fired / ALARM_TIME_UNITS_PER_SECOND) -
                             (alvora::LocalClockOffsetNow() - alvora::LocalClockOffsetAt(fired));
  uint64_t late = by_reading > 0 ? static_cast<uint64_t>(by_reading) : 0;
  if (announced && announced->LateSeconds > 0 &&
      static_cast<uint64_t>(announced->LateSeconds) > late) {
    late = static_cast<uint64_t>(announced->LateSeconds);
  }
  return late;
}

// Whether fired is an occurrence of this week's slots, which the chain of alarms has not passed:
// the handled occurrence itself (a second start for it), the pending alarm the store records
// however late, or one after the last occurrence handled and less than a week old. Anything older
// names a day whose slots now hold a coming occurrence (a one-off set since for the coming week),
// which its roll-over would throw away.
bool IsThisWeeksOccurrence(AlarmTime fired, AlarmTime now) {
  constexpr AlarmTime kWeek = 7 * SECONDS_PER_DAY * ALARM_TIME_UNITS_PER_SECOND;
  const AlarmTime handled = StoredHandledOccurrence();
  if (fired == handled) return true;
  if (fired < handled) return false;
  AlarmTimeHalves recorded;
  recorded.High = ReadQuickValue(u"AlarmTimeHi", 0);
  recorded.Low = ReadQuickValue(u"AlarmTimeLo", 0);
  if (JoinAlarmTime(recorded) == fired) return true;
  return now < fired + kWeek;
}

}  // namespace

AnnouncedForm ReadAnnouncedAlarm(const WCHAR* command_line, AnnouncedAlarm* alarm) {
  static constexpr std::u16string_view kKeyword = APP_RUN_TO_HANDLE_NOTIFICATION;
  if (!command_line) return ANNOUNCED_NOTHING;
  const std::u16string_view line(command_line);
  const size_t found = line.find(kKeyword);
  if (found == std::u16string_view::npos) return ANNOUNCED_NOTHING;
  const WCHAR* text = command_line + found + kKeyword.size();
  if (*text != u' ') return ANNOUNCED_NOTHING;
  while (*text == u' ') ++text;
  if (*text == 0) return ANNOUNCED_NOTHING;
  // "YYYY-MM-DDTHH:MM:SS", the notification's own local time as the service writes it.
  SYSTEMTIME local = {};
  if (!ReadDigits(text, 4, &local.wYear) || !ReadSeparator(text, u'-') ||
      !ReadDigits(text, 2, &local.wMonth) || !ReadSeparator(text, u'-') ||
      !ReadDigits(text, 2, &local.wDay) || !ReadSeparator(text, u'T') ||
      !ReadDigits(text, 2, &local.wHour) || !ReadSeparator(text, u':') ||
      !ReadDigits(text, 2, &local.wMinute) || !ReadSeparator(text, u':') ||
      !ReadDigits(text, 2, &local.wSecond)) {
    return ANNOUNCED_MALFORMED;
  }
  if (*text != 0 && *text != u' ') return ANNOUNCED_MALFORMED;
  FILETIME file = {};
  if (!SystemTimeToFileTime(&local, &file)) return ANNOUNCED_MALFORMED;
  const AlarmTime fired = (static_cast<AlarmTime>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  if (fired == 0) return ANNOUNCED_MALFORMED;
  LONG late_seconds = -1;
  while (*text == u' ') ++text;
  if (*text == u'+') {
    // What follows is a count of seconds; too many digits only means very late.
    LONG late = 0;
    const WCHAR* digit = text + 1;
    for (; *digit >= u'0' && *digit <= u'9'; ++digit) {
      late = late < 100000000 ? late * 10 + (*digit - u'0') : late;
    }
    if (digit == text + 1) return ANNOUNCED_MALFORMED;
    late_seconds = late;
    text = digit;
    while (*text == u' ') ++text;
  }
  // The program asks the service for nothing more than a snooze's end; another word after it is
  // not the service's.
  AnnouncedForm form = ANNOUNCED_OCCURRENCE;
  if (std::u16string_view(text) == SNOOZE_END_WORD) {
    form = ANNOUNCED_SNOOZE_END;
  } else if (*text != 0) {
    return ANNOUNCED_MALFORMED;
  }
  alarm->Fired = fired;
  alarm->LateSeconds = late_seconds;
  return form;
}

bool IsScheduledOccurrence(AlarmTime fired) {
  AlarmTimeHalves recorded;
  recorded.High = ReadQuickValue(u"AlarmTimeHi", 0);
  recorded.Low = ReadQuickValue(u"AlarmTimeLo", 0);
  if (fired != 0 && JoinAlarmTime(recorded) == fired) return true;
  // Its roll-over stored, the Quick values name the next alarm already: a second start for it.
  if (fired != 0 && StoredHandledOccurrence() == fired) return true;
  const uint64_t seconds = fired / ALARM_TIME_UNITS_PER_SECOND;
  const uint64_t day_number = seconds / SECONDS_PER_DAY;
  const DayIndex day = static_cast<DayIndex>(day_number % 7);
  const int64_t minute = static_cast<int64_t>(seconds % SECONDS_PER_DAY / 60);
  for (const AlarmSlot* slot : {&Settings.ThisWeek[day], &Settings.Weekly[day]}) {
    if (slot->Active && slot->Minute == minute) return true;
  }
  return false;
}

void RunSnoozeEnd(HINSTANCE instance, const AnnouncedAlarm& announced) {
  ClearAppState();
  ClearAlertState();
  App.Instance = instance;
  // The day was handled when the alarm first rang; only the ring is left. Nothing of the
  // schedule is touched, so the lock is not needed and the settings are only read.
  LoadSettings();
  const AlarmTime now = LocalAlarmTimeNow();
  if (announced.Fired / ALARM_TIME_UNITS_PER_SECOND > now / ALARM_TIME_UNITS_PER_SECOND ||
      LateSecondsOf(&announced, announced.Fired, now) > kLateAlarmSeconds || !Settings.Active) {
    return;
  }
  RunAlert();
}

void RunAlertInstance(HINSTANCE instance, const AnnouncedAlarm* announced,
                      const AlertBookkeeping& begun) {
  ClearAppState();
  ClearAlertState();
  Alert.Bookkeeping = begun;
  App.Instance = instance;
  AlarmTime fired;
  if (announced) {
    fired = announced->Fired;
  } else {
    AlarmTimeHalves fired_halves;
    fired_halves.High = ReadQuickValue(u"AlarmTimeHi", 0);
    fired_halves.Low = ReadQuickValue(u"AlarmTimeLo", 0);
    fired = JoinAlarmTime(fired_halves);
  }
  const AlarmTime now = LocalAlarmTimeNow();
  const uint64_t now_seconds = now / ALARM_TIME_UNITS_PER_SECOND;
  const uint64_t fired_seconds = fired / ALARM_TIME_UNITS_PER_SECOND;
  // No occurrence is known (nothing was pending), the one named has not come (the clock was set
  // back since the service started this run), or it is not one of the schedule (another program's
  // notification for this executable, a start by hand): nothing has fired, and rolling a day over
  // for it would throw away that day's alarm for this week. The pending alarm is set again.
  const bool due = fired != 0 && fired_seconds <= now_seconds;
  const bool unknown = due && announced && !IsScheduledOccurrence(fired);
  // A store that cannot take a write may lack the very change that set this alarm (a tick saved
  // on a full disk, a damaged file read as the defaults): it is no judge of whether the alarm is
  // the schedule's, and the notification the service held is taken at its word.
  const bool on_the_services_word = unknown && alvora::RegistryStoreCondition(TRUE) != 0;
  if (!due || (unknown && !on_the_services_word)) {
    // Nothing rings: the lock may be waited for as long as any role waits.
    HANDLE lock = TakeScheduleLock();
    ScheduleNextAlarm(nullptr);
    ReleaseScheduleLock(lock);
    ReleaseHeldScheduleLock();
    return;
  }
  const FoundLate found = {now, LateSecondsOf(announced, fired, now)};
  PassedOver passed = {};
  if (!IsThisWeeksOccurrence(fired, now)) {
    // Missed, whatever the service said of it, and its day's slots are the coming week's: nothing
    // rolls over or rings, the pending alarm is set again.
    if (found.LateSeconds > kLateAlarmSeconds && Settings.Active) TellPassedOver(&passed, fired);
    HANDLE lock = TakeScheduleLock();
    ScheduleNextAlarm(nullptr);
    ReleaseScheduleLock(lock);
    ReleaseHeldScheduleLock();
    TellMissedAlarms(passed);
    return;
  }
  const int ring =
      HandleFiredOccurrence(&Alert.Bookkeeping, fired, found, &passed, on_the_services_word);
  ReleaseHeldScheduleLock();
  // Told before the ring only when nothing rings: the ring does not wait for the notice.
  if (!ring) TellMissedAlarms(passed);
  // While it rings the alert window finishes what another process held up and, once the ring has
  // sounded, sets the next alarm; what is still left when it ends (or when nothing rings) is done
  // then, with the ordinary patience.
  if (ring) RunAlert();
  FinishAlertBookkeeping(&Alert.Bookkeeping, TRUE);
  if (ring) TellMissedAlarms(passed);
  // What the ring left unsaid, or all of it when nothing rang.
  TellNotDurableIfNoted();
}

// Its save request and load are one step under the schedule lock, as for the other roles
// (app/roles.cpp); the roll-over's commit and the next alarm come later, each again under the
// lock (alert_bookkeeping.h): after the first sample, and once the ring has sounded.
int RunAlertRole(HINSTANCE instance, const WCHAR* command_line) {
  AnnouncedAlarm announced = {};
  const AnnouncedForm form = ReadAnnouncedAlarm(command_line, &announced);
  if (form == ANNOUNCED_MALFORMED) {
    std::fputs(
        "alvora: refusing the occurrence on the command line: not a time and lateness as "
        "the alarm service writes them; the alarm is set again\n",
        stderr);
    announced.Fired = 0;  // no occurrence: nothing is handled
  }
  if (form == ANNOUNCED_SNOOZE_END) {
    RunSnoozeEnd(instance, announced);
    return 1;
  }
  const bool named = form != ANNOUNCED_NOTHING;
  // The lock, the window's save and the load, each within a short bound: a frozen peer or a held
  // hive delays the ring by a fraction of a second, not by the ordinary bounds.
  AlertBookkeeping begun;
  // The sound at its instant first; the roll-over is owed, not urgent.
  begun.SoundFirst = true;
  BeginAlertBookkeeping(&begun);
  // Gives the lock back before the alert rings.
  RunAlertInstance(instance, named ? &announced : nullptr, begun);
  ReleaseHeldScheduleLock();
  return 1;
}
