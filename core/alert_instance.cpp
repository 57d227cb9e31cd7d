#include "alert/alert_controller.h"
#include "core/app_state.h"
#include "core/fired_alarm.h"
#include "core/schedule.h"

void RunAlertInstance(HINSTANCE instance) {
  ClearAppState();
  App.Instance = instance;
  AlarmTimeHalves fired_halves;
  fired_halves.High = ReadQuickValue(u"AlarmTimeHi", 0);
  fired_halves.Low = ReadQuickValue(u"AlarmTimeLo", 0);
  AlarmTime fired = JoinAlarmTime(fired_halves);
  int ring = HandleFiredAlarm(fired);
  // Set before the alert starts, so a later alarm may come due while this one still rings.
  ScheduleNextAlarm(&fired);
  if (ring) RunAlert();
}
