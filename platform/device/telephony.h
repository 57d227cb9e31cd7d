// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ and tests: what stands behind the telephony line and cellular calls.
#pragma once

#include "platform/device/cellular.h"
#include "platform/device/tapi.h"

namespace alvora {

// One method per call, with the call's arguments and result.
class TelephonyService {
 public:
  virtual ~TelephonyService() = default;
  virtual LONG InitializeEx(LPHLINEAPP app, HINSTANCE instance, LINECALLBACK callback,
                            LPCWSTR friendly_name, LPDWORD device_count, LPDWORD api_version,
                            LPLINEINITIALIZEEXPARAMS params) = 0;
  virtual LONG Open(HLINEAPP app, DWORD device, LPHLINE line, DWORD api_version, DWORD ext_version,
                    DWORD_PTR callback_instance, DWORD privileges, DWORD media_modes,
                    const LINECALLPARAMS* call_params) = 0;
  virtual LONG Close(HLINE line) = 0;
  virtual LONG Shutdown(HLINEAPP app) = 0;
  virtual LONG GetEquipmentState(HLINE line, LPDWORD state, LPDWORD radio_support) = 0;
  virtual LONG SetEquipmentState(HLINE line, DWORD state) = 0;
  virtual LONG Register(HLINE line, DWORD mode, LPCWSTR operator_name, DWORD format) = 0;
};

// The service the calls reach from now on; null goes back to ModemManager. The caller keeps
// ownership and uninstalls before destroying it.
void InstallTelephonyService(TelephonyService* service);

}  // namespace alvora
