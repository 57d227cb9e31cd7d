// SPDX-License-Identifier: GPL-3.0-or-later
// The telephony line calls the radio wake-up uses: initialise, open line device 0, close, shut
// down. Line devices are the cellular modems ModemManager knows, numbered in the order of their
// object paths at lineInitializeEx. No calls are placed and no line messages are delivered here.
#pragma once

#include "platform/base/types.h"

ALVORA_DECLARE_HANDLE(HLINEAPP);
ALVORA_DECLARE_HANDLE(HLINE);
typedef HLINEAPP* LPHLINEAPP;
typedef HLINE* LPHLINE;

typedef void(CALLBACK* LINECALLBACK)(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance,
                                     DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3);

#define LINEINITIALIZEEXOPTION_USEHIDDENWINDOW 0x00000001u
#define LINEINITIALIZEEXOPTION_USEEVENT 0x00000002u
#define LINEINITIALIZEEXOPTION_USECOMPLETIONPORT 0x00000003u

// The members up to the event handle make the 24 bytes callers pass as dwTotalSize; the
// completion key is only for completion ports, which are not offered.
struct LINEINITIALIZEEXPARAMS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwOptions;
  union {
    HANDLE hEvent;
    HANDLE hCompletionPort;
  } Handles;
  DWORD dwCompletionKey;
};
typedef LINEINITIALIZEEXPARAMS* LPLINEINITIALIZEEXPARAMS;

struct LINECALLPARAMS;  // no calls are placed: only null is taken

#define LINECALLPRIVILEGE_NONE 0x00000001u
#define LINECALLPRIVILEGE_MONITOR 0x00000002u
#define LINECALLPRIVILEGE_OWNER 0x00000004u

#define LINEMEDIAMODE_UNKNOWN 0x00000002u
#define LINEMEDIAMODE_INTERACTIVEVOICE 0x00000004u
#define LINEMEDIAMODE_AUTOMATEDVOICE 0x00000008u
#define LINEMEDIAMODE_DATAMODEM 0x00000010u

// Results: 0 for success, a positive request id for a request that was accepted and completes on
// its own, a negative LINEERR_ code for a failure.
#define LINEERR_BADDEVICEID static_cast<LONG>(0x80000002u)
#define LINEERR_INCOMPATIBLEAPIVERSION static_cast<LONG>(0x8000000Cu)
#define LINEERR_INCOMPATIBLEEXTVERSION static_cast<LONG>(0x8000000Du)
#define LINEERR_INVALAPPHANDLE static_cast<LONG>(0x80000015u)
#define LINEERR_INVALLINEHANDLE static_cast<LONG>(0x8000002Bu)
#define LINEERR_INVALMEDIAMODE static_cast<LONG>(0x8000002Fu)
#define LINEERR_INVALPARAM static_cast<LONG>(0x80000032u)
#define LINEERR_INVALPOINTER static_cast<LONG>(0x80000035u)
#define LINEERR_INVALPRIVSELECT static_cast<LONG>(0x80000036u)
#define LINEERR_NODEVICE static_cast<LONG>(0x80000042u)
#define LINEERR_NOMEM static_cast<LONG>(0x80000044u)
#define LINEERR_OPERATIONFAILED static_cast<LONG>(0x80000048u)
#define LINEERR_OPERATIONUNAVAIL static_cast<LONG>(0x80000049u)
#define LINEERR_STRUCTURETOOSMALL static_cast<LONG>(0x8000004Du)

// Versions 0x00010004 to 0x00020000 are spoken; *lpdwAPIVersion holds the caller's highest on
// entry and the one agreed on return. Only LINEINITIALIZEEXOPTION_USEEVENT is offered (others:
// LINEERR_OPERATIONUNAVAIL); its event is never signalled, as no line messages come here.
// lpLineInitializeExParams must be given with dwTotalSize of at least 24. Where the system bus or
// ModemManager cannot be reached the call still succeeds, with no line devices.
LONG lineInitializeEx(LPHLINEAPP lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,
                      LPCWSTR lpszFriendlyAppName, LPDWORD lpdwNumDevs, LPDWORD lpdwAPIVersion,
                      LPLINEINITIALIZEEXPARAMS lpLineInitializeExParams);

// Opens a modem as a line. dwExtVersion must be 0 and lpCallParams null; one privilege of NONE,
// MONITOR or OWNER, and with OWNER media modes of the four above. LINEERR_BADDEVICEID for a device
// number beyond the count, LINEERR_NODEVICE when the modem has gone.
LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion,
              DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivileges,
              DWORD dwMediaModes, const LINECALLPARAMS* lpCallParams);

LONG lineClose(HLINE hLine);
// Also closes the lines still open on the application handle.
LONG lineShutdown(HLINEAPP hLineApp);
