// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-out over the device layer of pcm_device.h. Each open device has one writer thread, which
// takes the queued buffers in order, scales them by the volume word as it hands them on, and calls
// back WOM_DONE for each one handed back. The header flags are shared with the program's threads
// and are therefore read and written through std::atomic_ref.
#include "platform/audio/wave_out.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pcm_device.h"
#include "platform/audio/sample_volume.h"

namespace {

using alvora::PcmDevice;
using alvora::PcmFormat;

// A device that has not dropped its sound within this time hangs: waveOutReset stops waiting.
constexpr std::chrono::milliseconds kResetBound{1000};

// Turns handle-based calls into work for one WaveOut object per open device. A call looks its
// handle up in the table, then changes flags or the queue under that object's lock and wakes the
// writer thread. The writer sends the front buffer to the device in small pieces and hands it back
// once it is used up, the stream has failed or a reset empties the queue. Reset and close wait for
// the writer, so they are refused on that thread.
DWORD LoadFlags(WAVEHDR* header) {
  return std::atomic_ref<DWORD>(header->dwFlags).load();
}

// Sets and clears in one atomic step, so a reader never sees a header between INQUEUE and DONE.
// The loop retries when another thread changed the word meanwhile, which keeps that thread's other
// bits.
void SetFlags(WAVEHDR* header, DWORD set, DWORD clear) {
  std::atomic_ref<DWORD> flags(header->dwFlags);
  DWORD old = flags.load();
  while (!flags.compare_exchange_weak(old, (old & ~clear) | set)) {
  }
}

class WaveOut {
 public:
  WaveOut(HWAVEOUT handle, std::unique_ptr<PcmDevice> pcm, const PcmFormat& format,
          LPWAVECALLBACK callback, DWORD_PTR instance)
      : handle_(handle),
        pcm_(std::move(pcm)),
        format_(format),
        callback_(callback),
        instance_(instance) {
    // Scale and hand on about 20 ms at a time, so that a new volume is heard soon.
    unsigned frames = std::clamp(format.rate / 50, 1u, 8192u);
    // Holds whole frames only. At 44100 Hz, 16-bit stereo, that is 882 frames of 4 bytes, or 3528
    // bytes. Rates below 50 still get one frame.
    scratch_.resize(static_cast<size_t>(frames) * format.FrameBytes());
  }

  // A device still open when the process ends: the writer stops without playing out and without
  // calling back into a program that is going away.
  ~WaveOut() {
    // There is no thread to stop after a Close that succeeded or a Start that failed.
    if (!writer_.joinable()) return;
    {
      std::lock_guard guard(lock_);
      exiting_ = true;
      wake_.notify_all();
    }
    // Ends a Write that is blocked in the device, which would otherwise hold up the join.
    pcm_->Interrupt();
    writer_.join();
  }

  bool Start() {
    try {
      writer_ = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void Notify(UINT message, DWORD_PTR parameter) {
    if (callback_) callback_(handle_, message, instance_, parameter, 0);
  }

  bool OnWriterThread() const { return std::this_thread::get_id() == writer_.get_id(); }

  void SetVolume(DWORD volume) { volume_.store(volume); }
  DWORD Volume() const { return volume_.load(); }

  MMRESULT Prepare(WAVEHDR* header) {
    std::lock_guard guard(lock_);
    if (LoadFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    SetFlags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Unprepare(WAVEHDR* header) {
    std::lock_guard guard(lock_);
    if (LoadFlags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    SetFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }

  // Only the pointer is queued. The header and its samples must stay valid and unchanged until the
  // buffer is handed back.
  MMRESULT Write(WAVEHDR* header) {
    std::lock_guard guard(lock_);
    DWORD flags = LoadFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    SetFlags(header, WHDR_INQUEUE, WHDR_DONE);
    queue_.push_back(header);
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  // False when the device has not handed its buffers back within kResetBound (it hangs): they
  // stay queued and come back whenever it does.
  bool Reset() {
    std::unique_lock guard(lock_);
    if (closing_) return true;
    unsigned long long wanted = resets_done_ + 1;
    reset_pending_ = true;
    wake_.notify_all();
    pcm_->Interrupt();
    return reset_done_.wait_for(guard, kResetBound, [&] { return resets_done_ >= wanted; });
  }

  // false while buffers are queued. Otherwise the writer plays out, the stream is released and
  // the thread ends.
  bool Close() {
    {
      std::lock_guard guard(lock_);
      if (!queue_.empty()) return false;
      closing_ = true;
      wake_.notify_all();
    }
    // Joined without the lock, because the writer needs it to see closing_ and leave its loop.
    writer_.join();
    pcm_.reset();
    return true;
  }

 private:
  // Flags change before the callbacks, so a callback finds its header marked done and may queue it
  // again. The lock is dropped meanwhile because such a call takes it too. The headers must
  // already be out of the queue.
  void HandBack(std::unique_lock<std::mutex>& guard, const std::vector<WAVEHDR*>& headers) {
    for (WAVEHDR* header : headers) SetFlags(header, WHDR_DONE, WHDR_INQUEUE);
    guard.unlock();
    for (WAVEHDR* header : headers) Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    guard.lock();
  }

  void WriterLoop() {
    const size_t frame = format_.FrameBytes();
    bool failed = false;  // the stream broke: the rest is handed back unplayed
    std::unique_lock guard(lock_);
    for (;;) {
      // The tests below set the priority: exit first, then reset, then queued buffers. Closing
      // takes effect only when the queue is empty.
      wake_.wait(guard, [&] { return exiting_ || reset_pending_ || closing_ || !queue_.empty(); });
      if (exiting_) return;
      if (reset_pending_) {
        guard.unlock();
        if (!failed) pcm_->Drop();
        guard.lock();
        // Taken out before HandBack releases the lock, so buffers queued from a callback land in
        // the emptied queue and are not handed back by this reset.
        std::vector<WAVEHDR*> back(queue_.begin(), queue_.end());
        queue_.clear();
        offset_ = 0;
        reset_pending_ = false;
        HandBack(guard, back);
        ++resets_done_;
        reset_done_.notify_all();
        continue;
      }
      if (queue_.empty()) {  // closing with nothing queued
        guard.unlock();
        if (!failed) pcm_->Drain();
        return;
      }
      WAVEHDR* header = queue_.front();
      // A trailing part of a frame is left out: with 4-byte frames, 1002 bytes play as 1000. A
      // buffer shorter than one frame gives 0 and is handed back at once without a write.
      const size_t length = header->dwBufferLength / frame * frame;
      const size_t bytes = std::min(length - offset_, scratch_.size());
      long written = 0;
      if (bytes > 0 && !failed) {
        const BYTE* from = reinterpret_cast<const BYTE*>(header->lpData) + offset_;
        // The header stays valid to use without the lock: only this thread takes buffers off the
        // queue, and callers only append.
        guard.unlock();
        alvora::ScaleSamples(from, scratch_.data(), bytes, format_, volume_.load());
        written = pcm_->Write(scratch_.data(), bytes / frame);
        guard.lock();
        if (reset_pending_ || exiting_) continue;  // this buffer goes back with the others
        if (written < 0) failed = true;
      }
      // The device may take less than it was offered. The offset moves by what it took, and the
      // next pass scales the rest afresh. An answer of 0 simply tries the same piece again.
      if (written > 0) offset_ += static_cast<size_t>(written) * frame;
      if (failed || offset_ >= length) {
        queue_.pop_front();
        offset_ = 0;
        HandBack(guard, {header});
      }
    }
  }

  const HWAVEOUT handle_;
  std::unique_ptr<PcmDevice> pcm_;
  const PcmFormat format_;
  const LPWAVECALLBACK callback_;
  const DWORD_PTR instance_;
  std::vector<BYTE> scratch_;  // the writer thread's alone
  std::atomic<DWORD> volume_{0xFFFFFFFFu};

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable reset_done_;
  std::deque<WAVEHDR*> queue_;
  size_t offset_ = 0;  // bytes of the front buffer already handed on
  bool reset_pending_ = false;
  unsigned long long resets_done_ = 0;
  bool closing_ = false;
  bool exiting_ = false;
  std::thread writer_;
};

std::mutex table_lock;
// Shared ownership lets a call that has looked up its device finish even if another thread removes
// the entry meanwhile.
std::map<HWAVEOUT, std::shared_ptr<WaveOut>> table;
// Moves up by 0x10 for each handle and never goes back, so a closed handle is not given to a later
// device.
uintptr_t next_handle = 0x5A0000;

std::shared_ptr<WaveOut> Lookup(HWAVEOUT handle) {
  std::lock_guard guard(table_lock);
  auto found = table.find(handle);
  return found == table.end() ? nullptr : found->second;
}

// The block size must agree with the other fields, so 16-bit stereo needs 2 * 16 / 8 = 4. The
// average byte rate and cbSize are not looked at.
bool FormatTaken(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nSamplesPerSec > 0;
}

MMRESULT OpenError(int error) {
  switch (error) {
    case -EBUSY:
    case -EAGAIN:
      return MMSYSERR_ALLOCATED;
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
      return MMSYSERR_NODRIVER;
    case -EINVAL:
      return WAVERR_BADFORMAT;
    case -ENOMEM:
      return MMSYSERR_NOMEM;
    default:
      return MMSYSERR_ERROR;
  }
}

bool HeaderArgumentsBad(LPWAVEHDR header, UINT size) {
  return !header || size < sizeof(WAVEHDR);
}

}  // namespace

UINT waveOutGetNumDevs() {
  return alvora::CurrentPcmBackend().DeviceCount();
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  const bool query = flags & WAVE_FORMAT_QUERY;
  if (device) *device = nullptr;
  if ((!device && !query) || !format) return MMSYSERR_INVALPARAM;
  DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if (kind == CALLBACK_FUNCTION && !callback) return MMSYSERR_INVALPARAM;
  alvora::PcmBackend& backend = alvora::CurrentPcmBackend();
  unsigned count = backend.DeviceCount();
  if (device_id == WAVE_MAPPER) device_id = 0;
  if (device_id >= count) return count == 0 ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (!FormatTaken(*format)) return WAVERR_BADFORMAT;

  PcmFormat pcm_format{format->nChannels, format->nSamplesPerSec, format->wBitsPerSample};
  int error = 0;
  std::unique_ptr<PcmDevice> pcm = backend.Open(device_id, pcm_format, &error);
  if (!pcm) return OpenError(error);
  // A query really opens the device to learn whether it takes the format. Returning here destroys
  // pcm, which closes it again.
  if (query) return MMSYSERR_NOERROR;

  HWAVEOUT handle;
  {
    std::lock_guard guard(table_lock);
    handle = reinterpret_cast<HWAVEOUT>(next_handle);
    next_handle += 0x10;
  }
  auto wave = std::make_shared<WaveOut>(
      handle, std::move(pcm), pcm_format,
      kind == CALLBACK_FUNCTION ? reinterpret_cast<LPWAVECALLBACK>(callback) : nullptr, instance);
  if (!wave->Start()) return MMSYSERR_NOMEM;
  {
    std::lock_guard guard(table_lock);
    // Entered before WOM_OPEN, so the callback can already use the handle. That callback runs on
    // the thread calling waveOutOpen.
    table[handle] = wave;
  }
  *device = handle;
  wave->Notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  wave->SetVolume(volume);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = wave->Volume();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (HeaderArgumentsBad(header, size)) return MMSYSERR_INVALPARAM;
  return wave->Prepare(header);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (HeaderArgumentsBad(header, size)) return MMSYSERR_INVALPARAM;
  return wave->Unprepare(header);
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (HeaderArgumentsBad(header, size)) return MMSYSERR_INVALPARAM;
  // A null data pointer is accepted only with length 0; such a buffer comes back without touching
  // the device.
  if (!header->lpData && header->dwBufferLength) return MMSYSERR_INVALPARAM;
  return wave->Write(header);
}

MMRESULT waveOutReset(HWAVEOUT device) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (wave->OnWriterThread()) return MMSYSERR_HANDLEBUSY;
  return wave->Reset() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  auto wave = Lookup(device);
  if (!wave) return MMSYSERR_INVALHANDLE;
  if (wave->OnWriterThread()) return MMSYSERR_HANDLEBUSY;
  if (!wave->Close()) return WAVERR_STILLPLAYING;
  {
    std::lock_guard guard(table_lock);
    // Removed only after a successful close, so a handle with buffers still queued stays usable.
    // The local pointer keeps the object alive for the WOM_CLOSE call below.
    table.erase(device);
  }
  wave->Notify(WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}
