// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/audio and its tests: the thin device layer under wave-out. The real backend is
// ALSA; a test installs its own backend to make a device busy, absent or paced in real time.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace alvora {

struct PcmFormat {
  unsigned channels;  // 1 or 2
  unsigned rate;      // frames per second
  unsigned bits;      // 8 (unsigned) or 16 (signed, little-endian)
  unsigned FrameBytes() const { return channels * bits / 8; }
};

// One open playback stream. Write, Drop and Drain are called only by the device's writer thread;
// Interrupt may come from any thread.
class PcmDevice {
 public:
  virtual ~PcmDevice() = default;
  // Hands up to `frames` frames to the device. Blocks until the device takes some or until
  // Interrupt. Answers the frames taken, 0 when interrupted, or a negative errno.
  virtual long Write(const BYTE* data, unsigned long frames) = 0;
  // Makes a blocked Write, or else the next one, come back with 0 at once.
  virtual void Interrupt() = 0;
  // Discards the sound the device still holds, at once; the device stays ready for writing.
  virtual void Drop() = 0;
  // Waits until the sound the device holds has been played.
  virtual void Drain() = 0;
};

class PcmBackend {
 public:
  virtual ~PcmBackend() = default;
  virtual unsigned DeviceCount() = 0;
  // Null on failure, with *error a negative errno: -EBUSY the device is held elsewhere, -ENOENT
  // or -ENODEV it does not exist, -EINVAL it cannot take the format.
  virtual std::unique_ptr<PcmDevice> Open(unsigned index, const PcmFormat& format, int* error) = 0;
};

PcmBackend& AlsaBackend();

// The backend that waveOutOpen and PlaySoundW use from now on; null restores ALSA. Devices
// already open keep theirs. The caller keeps the backend alive while it is installed.
void SetPcmBackend(PcmBackend* backend);
PcmBackend& CurrentPcmBackend();

}  // namespace alvora
