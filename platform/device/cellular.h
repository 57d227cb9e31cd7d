// SPDX-License-Identifier: GPL-3.0-or-later
// The cellular extensions of the telephony line: the equipment (radio) state and the network
// registration. The cellular library exports them by number only; the numbers are kept below.
#pragma once

#include "platform/base/types.h"
#include "platform/device/tapi.h"

#define LINEEQUIPSTATE_MINIMUM 1u  // modem powered off
#define LINEEQUIPSTATE_RXONLY 2u
#define LINEEQUIPSTATE_TXONLY 3u
#define LINEEQUIPSTATE_NOTXRX 4u  // radio off (flight mode)
#define LINEEQUIPSTATE_FULL 5u    // radio on

#define LINERADIOSUPPORT_OFF 1u
#define LINERADIOSUPPORT_ON 2u
#define LINERADIOSUPPORT_UNKNOWN 3u

#define LINEREGMODE_AUTOMATIC 1u
#define LINEREGMODE_MANUAL 2u
#define LINEREGMODE_MANAUTO 3u

#define LINEOPFORMAT_NONE 0u

// Operation 46. From the modem's State and PowerState: FULL and ON when it is powered on and
// enabled (or enabling), MINIMUM and OFF when powered off, NOTXRX and OFF when in low power or
// disabled; UNKNOWN radio support while the modem has failed, is locked or still initialising.
LONG lineGetEquipmentState(HLINE hLine, LPDWORD lpdwState, LPDWORD lpdwRadioSupport);

// Operation 63. FULL enables the modem, which powers it up: a positive request id when
// ModemManager accepted (or is still carrying out) the request, LINEERR_OPERATIONFAILED when it
// refused. The lower states are not offered here (LINEERR_OPERATIONUNAVAIL).
LONG lineSetEquipmentState(HLINE hLine, DWORD dwState);

// Operation 58. Automatic mode only (operator null; manual modes: LINEERR_OPERATIONUNAVAIL).
// An enabled modem is asked to register automatically; one being enabled, or for which this line
// requested full functionality, registers by itself once enabled, so the request is accepted as
// it stands. With the radio off and no such request: LINEERR_OPERATIONFAILED.
LONG lineRegister(HLINE hLine, DWORD dwRegisterMode, LPCWSTR lpszOperator, DWORD dwOperatorFormat);
