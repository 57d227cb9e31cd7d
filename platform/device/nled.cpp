// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device/nled.h"

#include <memory>
#include <mutex>

#include "platform/base/error.h"
#include "platform/device/vibrator.h"

namespace {

constexpr UINT kVibratorLed = 1;

// Where no motor can be reached: the switch takes every order and moves nothing.
class SilentSwitch : public alvora::VibratorDevice {
 public:
  BOOL Switch(BOOL /*on*/) override { return TRUE; }
};

struct Vibrator {
  std::mutex lock;
  alvora::VibratorDevice* installed = nullptr;
  std::unique_ptr<alvora::VibratorDevice> system;  // chosen at first use
};

// Never destroyed: the worker thread may still switch the motor off while the process's static
// objects go (the destruction of AppState joins it). The kernel stops the effect at exit.
Vibrator& TheVibrator() {
  static Vibrator* vibrator = new Vibrator;
  return *vibrator;
}

}  // namespace

void alvora::InstallVibratorDevice(VibratorDevice* device) {
  Vibrator& vibrator = TheVibrator();
  std::lock_guard guard(vibrator.lock);
  vibrator.installed = device;
}

BOOL NLedSetDevice(UINT nDeviceId, void* pInput) {
  const auto* settings = static_cast<const NLED_SETTINGS_INFO*>(pInput);
  if (nDeviceId != NLED_SETTINGS_INFO_ID || !settings || settings->LedNum != kVibratorLed ||
      settings->OffOnBlink < 0 || settings->OffOnBlink > 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Vibrator& vibrator = TheVibrator();
  std::lock_guard guard(vibrator.lock);
  alvora::VibratorDevice* device = vibrator.installed;
  if (!device) {
    if (!vibrator.system) {
      vibrator.system = alvora::OpenForceFeedbackVibrator("/dev/input");
      // On a phone the motor's event device is often not the user's, but feedbackd's.
      if (!vibrator.system) vibrator.system = alvora::OpenFeedbackVibrator();
      if (!vibrator.system) vibrator.system = std::make_unique<SilentSwitch>();
    }
    device = vibrator.system.get();
  }
  if (device->Switch(settings->OffOnBlink)) return TRUE;
  if (device == vibrator.system.get()) vibrator.system = std::make_unique<SilentSwitch>();
  SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}
