// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/play_sound.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/base/error.h"

namespace {

// Answers a sound request with a click that is computed once and kept for the life of the process.
// PlaySoundW sorts out the flags and hands the samples to one shared SoundPlayer. Play opens a
// device and queues a single buffer, Done records that the buffer came back, and FinishWhenDone
// then releases the header and the device. The device handle and the done flag pass between these
// threads under one lock.
constexpr DWORD kClickRate = 22050;

// 12 ms of a 2 kHz tone that dies away quickly: a soft tick rather than a beep.
const std::vector<BYTE>& ClickSamples() {
  static const std::vector<BYTE> samples = [] {
    // 22050 * 12 / 1000 is 264 in whole numbers, so the click is 264 samples or 528 bytes.
    const int count = static_cast<int>(kClickRate * 12 / 1000);
    std::vector<BYTE> bytes(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
      double t = static_cast<double>(i) / kClickRate;
      // The envelope is below 1% of its start by the last sample, so the cut there is barely
      // heard. The peak stays under 0.45 * 32767, about 14745, well inside 16 bits.
      double level = 0.45 * std::exp(-t / 0.0025) * std::sin(2.0 * 3.14159265358979 * 2000.0 * t);
      auto value = static_cast<int16_t>(std::lround(level * 32767.0));
      auto word = static_cast<uint16_t>(value);
      bytes[static_cast<size_t>(i) * 2] = static_cast<BYTE>(word & 0xFF);
      bytes[static_cast<size_t>(i) * 2 + 1] = static_cast<BYTE>(word >> 8);
    }
    return bytes;
  }();
  return samples;
}

// Folds case for ASCII letters only. Both strings must end together, so a mere prefix does not
// match.
bool SameAlias(LPCWSTR a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != static_cast<char16_t>(y)) return false;
  }
  return *a == 0 && *b == 0;
}

// The one sound of PlaySoundW, played by a thread that waits for its end and closes the device.
class SoundPlayer {
 public:
  ~SoundPlayer() { Stop(); }

  bool Busy() {
    std::lock_guard guard(lock_);
    return device_ != nullptr;
  }

  void Stop() {
    HWAVEOUT device;
    {
      std::lock_guard guard(lock_);
      device = device_;
    }
    // Outside the lock: the reset calls Done back. A handle closed meanwhile only answers
    // MMSYSERR_INVALHANDLE, as handles are never reused.
    if (device) waveOutReset(device);
    // Also needed after a sound that ended by itself: assigning to a std::thread that is still
    // joinable ends the process.
    if (thread_.joinable()) thread_.join();
  }

  bool Play(const std::vector<BYTE>& samples, bool wait) {
    Stop();
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kClickRate, kClickRate * 2, 2, 16, 0};
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Done),
                    reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      return false;
    }
    std::memset(&header_, 0, sizeof header_);
    header_.lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(samples.data()));
    header_.dwBufferLength = static_cast<DWORD>(samples.size());
    {
      // Set before the write, because Done may run on the writer thread before waveOutWrite
      // returns. Clearing the flag later could lose that signal and leave the wait without an end.
      std::lock_guard guard(lock_);
      device_ = device;
      done_ = false;
    }
    waveOutPrepareHeader(device, &header_, sizeof header_);
    if (waveOutWrite(device, &header_, sizeof header_) != MMSYSERR_NOERROR) {
      std::lock_guard guard(lock_);
      // A refused buffer brings no WOM_DONE, so the flag is set here to let FinishWhenDone close
      // the device.
      done_ = true;
    }
    try {
      thread_ = std::thread([this] { FinishWhenDone(); });
    } catch (const std::system_error&) {
      // Without a thread the clean-up runs on the caller, so even an SND_ASYNC call then waits for
      // the end.
      FinishWhenDone();
      return true;
    }
    if (wait) thread_.join();
    return true;
  }

 private:
  static void CALLBACK Done(HWAVEOUT /*device*/, UINT message, DWORD_PTR instance,
                            DWORD_PTR /*header*/, DWORD_PTR /*unused*/) {
    // This test must come before the lock: waveOutClose sends WOM_CLOSE on the thread that already
    // holds lock_ in FinishWhenDone.
    if (message != WOM_DONE) return;
    auto* player = reinterpret_cast<SoundPlayer*>(instance);
    std::lock_guard guard(player->lock_);
    player->done_ = true;
    player->ended_.notify_all();
  }

  void FinishWhenDone() {
    std::unique_lock guard(lock_);
    ended_.wait(guard, [this] { return done_; });
    HWAVEOUT device = device_;
    waveOutUnprepareHeader(device, &header_, sizeof header_);
    waveOutClose(device);
    device_ = nullptr;
  }

  std::mutex lock_;
  std::condition_variable ended_;
  HWAVEOUT device_ = nullptr;
  bool done_ = false;
  WAVEHDR header_{};
  std::thread thread_;
};

SoundPlayer& Player() {
  static SoundPlayer player;
  return player;
}

}  // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE /*module*/, DWORD flags) {
  SoundPlayer& player = Player();
  if (!sound) {
    player.Stop();
    return TRUE;
  }
  if ((flags & (SND_FILENAME | SND_MEMORY | SND_RESOURCE | SND_LOOP)) != 0) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  if (!SameAlias(sound, "MenuCommand") && (flags & SND_NODEFAULT)) return FALSE;
  if ((flags & SND_NOSTOP) && player.Busy()) return FALSE;
  return player.Play(ClickSamples(), !(flags & SND_ASYNC)) ? TRUE : FALSE;
}
