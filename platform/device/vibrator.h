// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ and tests: what stands behind LED 1 of NLedSetDevice.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace alvora {

class VibratorDevice {
 public:
  virtual ~VibratorDevice() = default;
  // TRUE when the motor now runs (on) or stands (off); FALSE when the device failed.
  virtual BOOL Switch(BOOL on) = 0;
};

// The device NLedSetDevice drives from now on; null goes back to the system's own choice (the
// first force-feedback device with FF_RUMBLE below /dev/input, else feedbackd where it runs on
// the session bus, else the silent switch). The caller keeps ownership and uninstalls before
// destroying it.
void InstallVibratorDevice(VibratorDevice* device);

// The first event device below `folder` (event0, event1, ...) that can be opened for writing and
// rumbles, or null.
std::unique_ptr<VibratorDevice> OpenForceFeedbackVibrator(const char* folder);

// feedbackd (org.sigxcpu.Feedback) when it runs on the session bus, or null. Its "on" starts the
// alarm clock's event of feedbackd's theme, motor only, until "off".
std::unique_ptr<VibratorDevice> OpenFeedbackVibrator();

}  // namespace alvora
