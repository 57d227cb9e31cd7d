// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA backend: device 0 is the "default" PCM. The stream is opened non-blocking and waited on
// with poll() together with an eventfd, so that a reset can cut a write short at once.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pcm_device.h"

namespace alvora {
namespace {

// ALSA prints its errors to stderr unless told otherwise; ours are reported as result codes.
void QuietAlsaErrors(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                     const char* /*format*/, ...) {}

void SilenceAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

// How much sound ALSA holds ahead of the speaker: short, so that the end of a sound is soon
// played out at close, long enough to ride over a busy moment of the writer thread.
constexpr unsigned kLatencyMicroseconds = 200000;

class AlsaDevice : public PcmDevice {
 public:
  AlsaDevice(snd_pcm_t* pcm, int wake) : pcm_(pcm), wake_(wake) {}
  ~AlsaDevice() override {
    snd_pcm_close(pcm_);
    close(wake_);
  }

  long Write(const BYTE* data, unsigned long frames) override {
    for (;;) {
      if (TakeInterrupt()) return 0;
      snd_pcm_sframes_t done = snd_pcm_writei(pcm_, data, frames);
      if (done > 0) return static_cast<long>(done);
      if (done == 0 || done == -EAGAIN) {
        if (!WaitForRoom()) return -EIO;
        continue;
      }
      if (done == -EPIPE || done == -ESTRPIPE || done == -EINTR) {
        // An underrun (the writer was late) or a suspend: start the stream again and go on.
        int r = snd_pcm_recover(pcm_, static_cast<int>(done), 1);
        if (r < 0) return r;
        continue;
      }
      return static_cast<long>(done);
    }
  }

  void Interrupt() override {
    interrupted_.store(true);
    uint64_t one = 1;
    ssize_t ignored = write(wake_, &one, sizeof one);
    (void)ignored;
  }

  void Drop() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

  void Drain() override {
    // Non-blocking, a drain answers -EAGAIN and the stream plays out in state DRAINING. Bounded
    // well beyond ALSA's buffer, so that a device that stops answering cannot hold a close.
    int r = snd_pcm_drain(pcm_);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (r == -EAGAIN && snd_pcm_state(pcm_) == SND_PCM_STATE_DRAINING &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

 private:
  bool TakeInterrupt() {
    if (!interrupted_.exchange(false)) return false;
    uint64_t count;
    ssize_t ignored = read(wake_, &count, sizeof count);
    (void)ignored;
    return true;
  }

  // Until the device has room or the wake-up fires; false when the device can no longer be waited
  // on.
  bool WaitForRoom() {
    int n = snd_pcm_poll_descriptors_count(pcm_);
    if (n <= 0) return false;
    std::vector<pollfd> fds(static_cast<size_t>(n) + 1);
    if (snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(n)) < 0) return false;
    fds[static_cast<size_t>(n)] = {wake_, POLLIN, 0};
    // Bounded, so that a device that stops answering is looked at again.
    int r = poll(fds.data(), fds.size(), 1000);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) {
      unsigned short events = 0;
      snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(n), &events);
      if (events & (POLLERR | POLLNVAL)) {
        // An underrun shows as POLLERR; the next write recovers from it.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED) return false;
      }
    }
    return true;
  }

  snd_pcm_t* pcm_;
  int wake_;
  std::atomic<bool> interrupted_{false};
};

class Alsa : public PcmBackend {
 public:
  unsigned DeviceCount() override { return 1; }

  std::unique_ptr<PcmDevice> Open(unsigned index, const PcmFormat& format, int* error) override {
    SilenceAlsa();
    if (index != 0) {
      *error = -ENODEV;
      return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    int r = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (r < 0) {
      *error = r;
      return nullptr;
    }
    snd_pcm_format_t sample = format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    r = snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate,
                           1, kLatencyMicroseconds);
    if (r < 0) {
      snd_pcm_close(pcm);
      *error = -EINVAL;
      return nullptr;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
      *error = -errno;
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::make_unique<AlsaDevice>(pcm, wake);
  }
};

std::atomic<PcmBackend*> installed{nullptr};

}  // namespace

PcmBackend& AlsaBackend() {
  static Alsa alsa;
  return alsa;
}

void SetPcmBackend(PcmBackend* backend) {
  installed.store(backend);
}

PcmBackend& CurrentPcmBackend() {
  PcmBackend* backend = installed.load();
  return backend ? *backend : AlsaBackend();
}

}  // namespace alvora
