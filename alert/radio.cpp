// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/radio.h"

#include "platform/device/cellular.h"
#include "platform/device/tapi.h"

namespace {

constexpr DWORD kTapiVersion = 0x20000;
// The size of the parameter record as the telephony interface defines it (up to the event).
constexpr DWORD kInitializeParamsSize = 24;

}  // namespace

LONG WakeRadio() {
  HLINEAPP app = nullptr;
  DWORD devices = 0;
  DWORD version = kTapiVersion;
  LINEINITIALIZEEXPARAMS params = {};
  params.dwTotalSize = kInitializeParamsSize;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
  if (lineInitializeEx(&app, nullptr, nullptr, u"VUQ:: Alvora", &devices, &version, &params) != 0)
    return 0;

  LONG result = 0;
  HLINE line = nullptr;
  if (lineOpen(app, 0, &line, version, 0, 0, LINECALLPRIVILEGE_OWNER,
               LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM, nullptr) == 0) {
    DWORD equipment = 0;
    DWORD radio = 0;
    if (lineGetEquipmentState(line, &equipment, &radio) == 0 && equipment != LINEEQUIPSTATE_FULL &&
        radio == LINERADIOSUPPORT_OFF) {
      // Both requests only have to be accepted; the radio stack carries them out on its own.
      if (lineSetEquipmentState(line, LINEEQUIPSTATE_FULL) >= 0) {
        result = lineRegister(line, LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE) >= 0 ? 1 : 0;
      }
    }
    lineClose(line);
  }
  lineShutdown(app);
  return result;
}
