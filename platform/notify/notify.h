// SPDX-License-Identifier: GPL-3.0-or-later
// Timed notifications and run-at-event registrations, served by the per-user alvora-notifyd.
// Each call talks to the service over its private socket and starts the service when none runs.
#pragma once

#include "platform/base/time.h"
#include "platform/base/types.h"

// Trigger kinds (dwType).
#define CNT_EVENT 1   // run an application at a system event (not served here)
#define CNT_TIME 2    // run lpszApplication with lpszArguments at stStartTime
#define CNT_PERIOD 3  // a notification shown for a period (not served here)
// Run lpszApplication at stStartTime with "AppRunToHandleNotification" and the requested reading
// "YYYY-MM-DDTHH:MM:SS" (then lpszArguments, if given), however late it is started.
#define CNT_CLASSICTIME 4

// System events for CeRunAppAtEvent and dwEvent.
#define NOTIFICATION_EVENT_NONE 0         // with CeRunAppAtEvent: forget the application's events
#define NOTIFICATION_EVENT_TIME_CHANGE 1  // the system time was set
#define NOTIFICATION_EVENT_TZ_CHANGE 12   // the time zone was changed

// The command lines the service starts applications with.
#define APP_RUN_TO_HANDLE_NOTIFICATION u"AppRunToHandleNotification"
#define APP_RUN_AFTER_TIME_CHANGE u"AppRunAfterTimeChange"
#define APP_RUN_AFTER_TZ_CHANGE u"AppRunAfterTzChange"

// The size the program was designed to put in dwSize: the record with 32-bit pointers. With
// 64-bit pointers sizeof(CE_NOTIFICATION_TRIGGER) is 64; CeSetUserNotificationEx accepts both.
#define CE_NOTIFICATION_TRIGGER_SIZE 52

struct CE_NOTIFICATION_TRIGGER {
  DWORD dwSize;            // CE_NOTIFICATION_TRIGGER_SIZE or sizeof(CE_NOTIFICATION_TRIGGER)
  DWORD dwType;            // CNT_CLASSICTIME or CNT_TIME
  DWORD dwEvent;           // 0 for the time kinds
  LPWSTR lpszApplication;  // full path in the program's notation ("\home\ann\bin\alvora")
  LPWSTR lpszArguments;    // null or empty for none; with CNT_CLASSICTIME, one extra argument
  SYSTEMTIME stStartTime;  // the local wall-clock due time (wDayOfWeek and milliseconds ignored)
  SYSTEMTIME stEndTime;    // not used by the time kinds
};
typedef CE_NOTIFICATION_TRIGGER* PCE_NOTIFICATION_TRIGGER;

// What the system itself should show or sound when a notification is due. The service shows and
// sounds nothing, so every member must be zero (a null pointer to the record is the same).
struct CE_USER_NOTIFICATION {
  DWORD ActionFlags;
  LPWSTR pwszDialogTitle;
  LPWSTR pwszDialogText;
  LPWSTR pwszSound;
  DWORD nMaxSound;
  DWORD dwReserved;
};
typedef CE_USER_NOTIFICATION* PCE_USER_NOTIFICATION;

// Not a handle the service ever gives. Passed to CeSetUserNotificationEx it names the caller's own
// notification without its handle: the pending one of the same application, kind and arguments is
// replaced under its handle, and with none such one is added. For a program whose store may have
// lost the handle (a write that failed on a full disk), which would otherwise add a second one.
#define CE_OWN_NOTIFICATION (reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xFFFFFFFFu)))

// Adds a notification, or replaces hNotification when it is non-zero (the handle stays the same).
// A handle that is no longer pending (it fired or was cleared) gets a new notification under a
// new handle instead of a failure, so a stale handle read back from a store never loses an alarm.
// Answers the handle, never 0 on success; 0 on failure with GetLastError:
//   ERROR_INVALID_PARAMETER  a null trigger, a null or relative application, a wrong dwSize, a
//                            stStartTime that no calendar shows (February 30, hour 24)
//   ERROR_NOT_SUPPORTED      a trigger kind other than CNT_CLASSICTIME and CNT_TIME, or a user
//                            notification that asks for a dialog, a sound or a flash
//   ERROR_FILE_NOT_FOUND     the application is not an executable file
//   ERROR_SERVICE_NOT_ACTIVE the service could not be reached or started (within 5 seconds)
//   ERROR_SERVICE_REQUEST_TIMEOUT  a service holds its place but does not answer within 5 seconds:
//                            it is stopped or hangs, or another process holds its one-instance
//                            lock without serving (alvora-notifyd check names the process)
// Where we differ: a notification the service holds but could not write to its disk is still set
// (it rings while the service runs): the handle comes back and GetLastError says ERROR_DISK_FULL
// (the disk holding the service's state is full) or ERROR_WRITE_FAULT (another write error);
// after a success that was written it says 0.
// A started notification stays the service's until its application has replaced or cleared it
// (any such call of its own counts) or ended with status 0 or 1: one that dies by a signal or
// ends with a higher status first is started again, a few times, after a short back-off.
// The service rings at the first instant at or after the call at which the local clock shows
// stStartTime (a time skipped by a spring-forward change rings at the end of the gap); one that
// has passed already is started at once.
HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt,
                               CE_USER_NOTIFICATION* pceun);

// Removes a pending notification. FALSE with ERROR_INVALID_PARAMETER when the handle is not
// pending, ERROR_SERVICE_NOT_ACTIVE when the service cannot be reached; TRUE with ERROR_DISK_FULL
// or ERROR_WRITE_FAULT when it is removed but that could not be written to the disk.
BOOL CeClearUserNotification(HANDLE hNotification);

// Registers the application to be started after the event (NOTIFICATION_EVENT_TIME_CHANGE with
// "AppRunAfterTimeChange", NOTIFICATION_EVENT_TZ_CHANGE with "AppRunAfterTzChange"); registering
// twice keeps one registration. NOTIFICATION_EVENT_NONE removes every registration of the
// application. FALSE with ERROR_INVALID_PARAMETER for a null or relative application,
// ERROR_NOT_SUPPORTED for another event, ERROR_FILE_NOT_FOUND when the application is not an
// executable file, ERROR_SERVICE_NOT_ACTIVE when the service cannot be reached; TRUE with
// ERROR_DISK_FULL or ERROR_WRITE_FAULT when it holds but could not be written to the disk.
// Where we differ: in a process that sends its registrations aside (client_aside.h, the windowed
// roles) a checked request answers TRUE with ERROR_IO_PENDING at once; the service's own answer
// then reaches nobody.
BOOL CeRunAppAtEvent(LPCWSTR pwszAppName, LONG lWhichEvent);

// Not a platform call: the handheld's service had no disk to fill. After a call that said
// ERROR_DISK_FULL or ERROR_WRITE_FAULT, TRUE for the first caller to ask in each spell in which
// the service cannot write its state, FALSE for every later one, and FALSE once the state is
// written again (which ends the spell) or when the service cannot be reached. So however many
// alarms are set on a full disk, and by however many processes, the user is told once; told again
// only after it was mended and failed anew (or the service was started again meanwhile).
BOOL ClaimUnwrittenStateNotice();
