// SPDX-License-Identifier: GPL-3.0-or-later
// The exported line and cellular calls: each goes to the installed service.
#include <atomic>

#include "platform/device/cellular.h"
#include "platform/device/modem_line.h"
#include "platform/device/tapi.h"
#include "platform/device/telephony.h"

namespace {

// Passes every exported line call on to a single telephony service and returns its answer
// unchanged. The target is chosen anew at each call: the service stored here, or the ModemManager
// one while this is null. The pointer is atomic, so it can be replaced while other threads make
// calls.
std::atomic<alvora::TelephonyService*> installed{nullptr};

// The pointer is loaded once, so that the null test and the use see the same service even if
// another is installed in between.
alvora::TelephonyService& Service() {
  alvora::TelephonyService* service = installed.load();
  return service ? *service : alvora::ModemManagerTelephony();
}

}  // namespace

// Null brings back the default. Only the pointer is kept: the caller must keep the service alive
// while calls can reach it. Handles are not tied to a service, so a line opened through one would
// be closed through its successor.
void alvora::InstallTelephonyService(TelephonyService* service) {
  installed.store(service);
}

LONG lineInitializeEx(LPHLINEAPP lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback,
                      LPCWSTR lpszFriendlyAppName, LPDWORD lpdwNumDevs, LPDWORD lpdwAPIVersion,
                      LPLINEINITIALIZEEXPARAMS lpLineInitializeExParams) {
  return Service().InitializeEx(lphLineApp, hInstance, lpfnCallback, lpszFriendlyAppName,
                                lpdwNumDevs, lpdwAPIVersion, lpLineInitializeExParams);
}

LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion,
              DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivileges,
              DWORD dwMediaModes, const LINECALLPARAMS* lpCallParams) {
  return Service().Open(hLineApp, dwDeviceID, lphLine, dwAPIVersion, dwExtVersion,
                        dwCallbackInstance, dwPrivileges, dwMediaModes, lpCallParams);
}

LONG lineClose(HLINE hLine) {
  return Service().Close(hLine);
}

LONG lineShutdown(HLINEAPP hLineApp) {
  return Service().Shutdown(hLineApp);
}

LONG lineGetEquipmentState(HLINE hLine, LPDWORD lpdwState, LPDWORD lpdwRadioSupport) {
  return Service().GetEquipmentState(hLine, lpdwState, lpdwRadioSupport);
}

LONG lineSetEquipmentState(HLINE hLine, DWORD dwState) {
  return Service().SetEquipmentState(hLine, dwState);
}

LONG lineRegister(HLINE hLine, DWORD dwRegisterMode, LPCWSTR lpszOperator, DWORD dwOperatorFormat) {
  return Service().Register(hLine, dwRegisterMode, lpszOperator, dwOperatorFormat);
}
