// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process device backend for tests: devices that are busy or absent, devices that play in
// real time (paced) or take everything at once, and a record of every byte they were given.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/pcm_device.h"

namespace alvora_test {

class TestPcmBackend : public alvora::PcmBackend {
 public:
  // Installs itself as the backend; the destructor restores ALSA.
  TestPcmBackend();
  ~TestPcmBackend() override;

  unsigned DeviceCount() override;
  std::unique_ptr<alvora::PcmDevice> Open(unsigned index, const alvora::PcmFormat& format,
                                          int* error) override;

  // Set up before the devices are opened.
  void SetDeviceCount(unsigned count);
  void SetOpenError(unsigned index, int error);  // a negative errno; 0 opens
  // Paced: the device holds `hold_ms` of sound and plays it at the format's rate. Not paced: it
  // takes everything at once.
  void SetPaced(bool paced, unsigned hold_ms = 50);
  // Writes fail with -EIO once this many frames have been taken (0: never).
  void FailAfterFrames(unsigned long frames);
  // On: a Drop does not come back until it is switched off again (a device that hangs).
  void SetDropHangs(bool hangs);
  // Off: only the counts are kept, not the bytes (for long runs).
  void SetRecording(bool recording);

  // What the devices were given, in order, and what happened to them.
  std::vector<BYTE> Played();
  unsigned long FramesPlayed();
  int Opens();
  int Drops();
  int Drains();
  int OpenDevices();
  alvora::PcmFormat LastFormat();
  // Waits (bounded) until at least `frames` frames were taken; false on time-out.
  bool WaitForFrames(unsigned long frames, int timeout_ms = 5000);

 private:
  friend class TestDevice;
  std::mutex lock_;
  std::condition_variable changed_;
  unsigned count_ = 1;
  std::vector<int> open_errors_;
  bool paced_ = false;
  unsigned hold_ms_ = 50;
  unsigned long fail_after_ = 0;
  bool recording_ = true;
  bool drop_hangs_ = false;
  std::vector<BYTE> played_;
  unsigned long frames_ = 0;
  int opens_ = 0;
  int drops_ = 0;
  int drains_ = 0;
  int open_devices_ = 0;
  alvora::PcmFormat last_format_{};
};

}  // namespace alvora_test
