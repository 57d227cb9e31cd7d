// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/audio/test_pcm_backend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace alvora_test {

using Clock = std::chrono::steady_clock;

// Simulates sound devices and tallies what the tests ask about. Write takes frames, Play works off
// the held ones by the clock, and byte and event records go into the owning backend, where a
// condition variable wakes WaitForFrames. Each device guards its own buffer with one lock and the
// backend guards the shared records with another; where both are held, the device's is taken
// first. Devices keep a plain pointer to the backend and use it even in their destructor, so it
// must outlive them.
class TestDevice : public alvora::PcmDevice {
 public:
  // At 8000 frames a second and 50 ms the capacity is 400 frames. The minimum of one keeps a paced
  // Write from waiting forever for room.
  TestDevice(TestPcmBackend* owner, const alvora::PcmFormat& format, bool paced, unsigned hold_ms)
      : owner_(owner),
        format_(format),
        paced_(paced),
        capacity_(std::max(1ul, static_cast<unsigned long>(format.rate) * hold_ms / 1000)),
        since_(Clock::now()) {}

  ~TestDevice() override {
    std::lock_guard guard(owner_->lock_);
    --owner_->open_devices_;
    owner_->changed_.notify_all();
  }

  long Write(const BYTE* data, unsigned long frames) override {
    std::unique_lock guard(lock_);
    unsigned long room = 0;
    for (;;) {
      // The flag stays set until a Write consumes it, so an Interrupt that comes between two
      // writes still ends the next one, with 0 frames taken.
      if (interrupted_) {
        interrupted_ = false;
        return 0;
      }
      Play();
      // No underflow: a paced Write adds at most `room`, so held_ stays within capacity_.
      room = paced_ ? capacity_ - held_ : frames;
      if (room > 0) break;
      // Until one frame has been played.
      auto frame = std::chrono::microseconds(1000000 / format_.rate + 1);
      // Waiting releases the device lock, which lets Interrupt in.
      wake_.wait_for(guard, frame);
    }
    unsigned long taken = std::min(room, frames);
    {
      std::lock_guard record(owner_->lock_);
      // Checked before taking, so the write that crosses the limit still succeeds: with a limit of
      // 100 and writes of 80, two pass and the third fails. The count spans all devices of the
      // backend.
      if (owner_->fail_after_ && owner_->frames_ >= owner_->fail_after_) return -EIO;
      if (owner_->recording_) {
        owner_->played_.insert(owner_->played_.end(), data, data + taken * format_.FrameBytes());
      }
      owner_->frames_ += taken;
      owner_->changed_.notify_all();
    }
    if (paced_) held_ += taken;
    return static_cast<long>(taken);
  }

  void Interrupt() override {
    std::lock_guard guard(lock_);
    interrupted_ = true;
    wake_.notify_all();
  }

  void Drop() override {
    {
      // Released before the wait below, so a hanging Drop does not block Write or Interrupt.
      std::lock_guard guard(lock_);
      held_ = 0;
    }
    std::unique_lock record(owner_->lock_);
    owner_->changed_.wait(record, [&] { return !owner_->drop_hangs_; });
    ++owner_->drops_;
  }

  void Drain() override {
    std::unique_lock guard(lock_);
    for (Play(); held_ > 0; Play()) {
      wake_.wait_for(guard, std::chrono::milliseconds(1));
    }
    std::lock_guard record(owner_->lock_);
    ++owner_->drains_;
  }

 private:
  // Takes off what has been played since the last look.
  void Play() {
    auto now = Clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - since_).count();
    auto played = static_cast<unsigned long>(elapsed * format_.rate / 1000000);
    // Leaves since_ alone until a whole frame has passed, or frequent calls would never play
    // anything. With nothing held it moves on, so idle time is not charged to later sound.
    if (played == 0 && held_ > 0) return;
    held_ -= std::min(held_, played);
    since_ = now;
  }

  TestPcmBackend* owner_;
  alvora::PcmFormat format_;
  bool paced_;
  unsigned long capacity_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool interrupted_ = false;
  unsigned long held_ = 0;
  Clock::time_point since_;
};

TestPcmBackend::TestPcmBackend() {
  alvora::SetPcmBackend(this);
}
TestPcmBackend::~TestPcmBackend() {
  alvora::SetPcmBackend(nullptr);
}

unsigned TestPcmBackend::DeviceCount() {
  std::lock_guard guard(lock_);
  return count_;
}

std::unique_ptr<alvora::PcmDevice> TestPcmBackend::Open(unsigned index,
                                                        const alvora::PcmFormat& format,
                                                        int* error) {
  std::lock_guard guard(lock_);
  // Failed attempts count as opens too.
  ++opens_;
  last_format_ = format;
  if (index < open_errors_.size() && open_errors_[index] != 0) {
    *error = open_errors_[index];
    return nullptr;
  }
  ++open_devices_;
  return std::make_unique<TestDevice>(this, format, paced_, hold_ms_);
}

void TestPcmBackend::SetDeviceCount(unsigned count) {
  std::lock_guard guard(lock_);
  count_ = count;
}

void TestPcmBackend::SetOpenError(unsigned index, int error) {
  std::lock_guard guard(lock_);
  // New entries are 0, so lower indexes not set still open.
  if (open_errors_.size() <= index) open_errors_.resize(index + 1);
  open_errors_[index] = error;
}

void TestPcmBackend::SetPaced(bool paced, unsigned hold_ms) {
  std::lock_guard guard(lock_);
  paced_ = paced;
  hold_ms_ = hold_ms;
}

void TestPcmBackend::FailAfterFrames(unsigned long frames) {
  std::lock_guard guard(lock_);
  fail_after_ = frames;
}

void TestPcmBackend::SetDropHangs(bool hangs) {
  std::lock_guard guard(lock_);
  drop_hangs_ = hangs;
  // Wakes a Drop waiting for the switch.
  changed_.notify_all();
}

void TestPcmBackend::SetRecording(bool recording) {
  std::lock_guard guard(lock_);
  recording_ = recording;
}

std::vector<BYTE> TestPcmBackend::Played() {
  std::lock_guard guard(lock_);
  return played_;
}

unsigned long TestPcmBackend::FramesPlayed() {
  std::lock_guard guard(lock_);
  return frames_;
}

int TestPcmBackend::Opens() {
  std::lock_guard guard(lock_);
  return opens_;
}

int TestPcmBackend::Drops() {
  std::lock_guard guard(lock_);
  return drops_;
}

int TestPcmBackend::Drains() {
  std::lock_guard guard(lock_);
  return drains_;
}

int TestPcmBackend::OpenDevices() {
  std::lock_guard guard(lock_);
  return open_devices_;
}

alvora::PcmFormat TestPcmBackend::LastFormat() {
  std::lock_guard guard(lock_);
  return last_format_;
}

bool TestPcmBackend::WaitForFrames(unsigned long frames, int timeout_ms) {
  std::unique_lock guard(lock_);
  // Returns at once if the frames are already there; other events signal changed_ too, hence the
  // condition.
  return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                           [&] { return frames_ >= frames; });
}

}  // namespace alvora_test
