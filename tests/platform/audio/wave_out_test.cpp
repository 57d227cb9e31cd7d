// SPDX-License-Identifier: GPL-3.0-or-later
// Conformance of wave-out over the in-process test device: the callback sequence, the header
// rules, reset, volume, close and a device that breaks while playing.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "tests/platform/audio/test_pcm_backend.h"

namespace {

// Headers are compared by address, so an expected list checks that the callback got the very
// header that was queued. The defaulted comparison lets a whole sequence be checked at once.
struct Event {
  UINT message;
  WAVEHDR* header;
  bool on_caller_thread;
  bool operator==(const Event&) const = default;
};

// What the callback saw, and a way to wait for it.
struct Recorder {
  // Guards `events`, which the device thread appends to while the test may be copying it. `done`
  // is atomic, so polling it needs no lock.
  std::mutex lock;
  std::vector<Event> events;
  // Taken when the fixture is built, which happens on the thread that runs the test and calls
  // wave-out.
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> done{0};

  static void CALLBACK Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1,
                                DWORD_PTR p2) {
    // The instance value is the recorder's address as given to waveOutOpen, so the recorder must
    // live until the device is closed.
    auto* self = reinterpret_cast<Recorder*>(instance);
    EXPECT_EQ(p2, 0u);
    std::lock_guard guard(self->lock);
    self->events.push_back(
        {message, reinterpret_cast<WAVEHDR*>(p1), std::this_thread::get_id() == self->caller});
    // Raised after the event is stored, so once WaitDone(n) succeeds, Events() holds at least n
    // WOM_DONE entries.
    if (message == WOM_DONE) ++self->done;
  }

  // Gives up after 5000 sleeps of a millisecond or more, so a buffer that never comes back fails
  // the test. More callbacks than asked for also count as success.
  bool WaitDone(int count) {
    for (int i = 0; i < 5000 && done.load() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done.load() >= count;
  }

  std::vector<Event> Events() {
    std::lock_guard guard(lock);
    return events;
  }
};

WAVEFORMATEX Format(WORD channels, DWORD rate, WORD bits) {
  // For 2 channels of 16 bits this is 4 bytes, and at 44100 Hz the returned format then has 176400
  // bytes a second.
  WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// Keeps the samples and their header together. The header points into this object's own vector, so
// a copy would still point at the original's samples, and the object must stay in place until its
// buffer is handed back. The default fill 0x80 is silence in 8-bit sound.
struct Buffer {
  explicit Buffer(size_t bytes, BYTE fill = 0x80) : data(bytes, fill) {
    std::memset(&header, 0, sizeof header);
    header.lpData = reinterpret_cast<LPSTR>(data.data());
    header.dwBufferLength = static_cast<DWORD>(bytes);
  }
  std::vector<BYTE> data;
  WAVEHDR header;
};

class WaveOutTest : public ::testing::Test {
 protected:
  HWAVEOUT Open(const WAVEFORMATEX& format) {
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(0x1);
    EXPECT_EQ(waveOutOpen(&device, 0, &format, reinterpret_cast<DWORD_PTR>(&Recorder::Callback),
                          reinterpret_cast<DWORD_PTR>(&recorder), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }
  // A failed ASSERT leaves only this helper; the calling test carries on and fails later, at the
  // latest when it waits for the buffer.
  void Queue(HWAVEOUT device, Buffer& buffer) {
    ASSERT_EQ(waveOutPrepareHeader(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }

  // Built with the fixture, so the test backend is installed before a test opens a device. Members
  // are destroyed in reverse order, so it outlives the recorder.
  alvora_test::TestPcmBackend backend;
  Recorder recorder;
};

// Three buffers of different lengths, the last only 7 frames, must come back in the order they
// were queued. WOM_OPEN and WOM_CLOSE arrive on the calling thread with no header, and WOM_DONE on
// another thread.
TEST_F(WaveOutTest, CallbacksComeInQueueOrderFromTheDeviceThread) {
  HWAVEOUT device = Open(Format(1, 8000, 8));
  Buffer a(100, 1), b(3000, 2), c(7, 3);
  Queue(device, a);
  Queue(device, b);
  Queue(device, c);
  ASSERT_TRUE(recorder.WaitDone(3));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

  std::vector<Event> expected = {{WOM_OPEN, nullptr, true},
                                 {WOM_DONE, &a.header, false},
                                 {WOM_DONE, &b.header, false},
                                 {WOM_DONE, &c.header, false},
                                 {WOM_CLOSE, nullptr, true}};
  EXPECT_EQ(recorder.Events(), expected);
  for (Buffer* buffer : {&a, &b, &c}) {
    // WHDR_INQUEUE must be gone, while the buffer stays prepared and could be queued again.
    EXPECT_EQ(buffer->header.dwFlags, WHDR_DONE | WHDR_PREPARED);
  }
  std::vector<BYTE> played = backend.Played();
  // 100 + 3000 + 7 bytes. The indexes below are the first byte of `a`, the first of `b` and the
  // last of `c`; at full volume the values come through unchanged.
  ASSERT_EQ(played.size(), 3107u);
  EXPECT_EQ(played[0], 1);
  EXPECT_EQ(played[100], 2);
  EXPECT_EQ(played[3106], 3);
}

TEST_F(WaveOutTest, APartFrameAtTheEndOfABufferIsDropped) {
  HWAVEOUT device = Open(Format(2, 8000, 16));
  // A frame is 2 channels of 2 bytes, so 43 bytes hold ten whole frames and 3 bytes over, and 40
  // bytes reach the device.
  Buffer odd(4 * 10 + 3);
  Queue(device, odd);
  ASSERT_TRUE(recorder.WaitDone(1));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(backend.Played().size(), 40u);
}

TEST_F(WaveOutTest, HeaderRules) {
  // Without pacing the device would take the long buffer at once, and the checks for a buffer
  // still in use could find it already done.
  backend.SetPaced(true);
  HWAVEOUT device = Open(Format(1, 8000, 8));
  Buffer loose(10), queued(8000);

  EXPECT_EQ(waveOutWrite(device, &loose.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  // Unpreparing a header that was never prepared succeeds, and so does preparing one twice.
  // Neither call counts as an error of order.
  EXPECT_EQ(waveOutUnprepareHeader(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPrepareHeader(device, &loose.header, sizeof(WAVEHDR) - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(device, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPrepareHeader(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(loose.header.dwFlags, WHDR_PREPARED);
  EXPECT_EQ(waveOutUnprepareHeader(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(loose.header.dwFlags, 0u);

  // One second of sound: it is still queued while the calls below are made.
  Queue(device, queued);
  // The device holds 50 ms, which is 400 of the 8000 frames, so most of the buffer is still
  // waiting to be written.
  EXPECT_TRUE(queued.header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(device, &queued.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &queued.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutPrepareHeader(device, &queued.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  // The refused close leaves the device open and the header's flags unchanged, which is why the
  // reset below still works on the same handle.
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  EXPECT_EQ(queued.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

  // The reset hands the buffer back, and only then can it be unprepared and the device closed.
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(device, &queued.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

  // A closed handle is no handle.
  DWORD volume = 0xDEADBEEF;
  EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutWrite(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutPrepareHeader(device, &loose.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutSetVolume(device, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_INVALHANDLE);
  // A refused waveOutGetVolume must not write to its output.
  EXPECT_EQ(volume, 0xDEADBEEFu);
  EXPECT_EQ(backend.OpenDevices(), 0);
}

TEST_F(WaveOutTest, ResetCutsTheSoundAndHandsEveryBufferBackBeforeItReturns) {
  backend.SetPaced(true);
  HWAVEOUT device = Open(Format(1, 8000, 8));
  Buffer a(8000), b(8000), c(8000);  // three seconds
  Queue(device, a);
  Queue(device, b);
  Queue(device, c);
  // Makes sure that the reset interrupts a sound that is playing, and not a queue that has yet to
  // start.
  ASSERT_TRUE(backend.WaitForFrames(1));
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);

  // Read without waiting, because the callbacks for all three buffers must have run before
  // waveOutReset returns.
  EXPECT_EQ(recorder.done.load(), 3);
  for (Buffer* buffer : {&a, &b, &c}) {
    EXPECT_EQ(buffer->header.dwFlags, WHDR_DONE | WHDR_PREPARED);
  }
  EXPECT_EQ(backend.Drops(), 1);
  unsigned long cut_at = backend.FramesPlayed();
  // Three buffers of 8000 frames would make 24000, so a smaller count shows that sound was thrown
  // away and not played out.
  EXPECT_LT(cut_at, 24000u);

  // The device plays on after a reset.
  Buffer d(10, 7);
  Queue(device, d);
  // The fourth WOM_DONE, after the three from the reset. It shows that nothing left over from the
  // interruption swallows the next buffer.
  ASSERT_TRUE(recorder.WaitDone(4));
  std::vector<Event> events = recorder.Events();
  EXPECT_EQ(events.back().header, &d.header);
  EXPECT_EQ(backend.Played().back(), 7);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, CloseLetsTheLastSoundPlayOut) {
  // 200 ms at 8000 Hz is room for 1600 frames, so the device takes all 800 at once. WOM_DONE then
  // comes while the device still holds sound, and the close has to drain it, not drop it.
  backend.SetPaced(true, 200);
  HWAVEOUT device = Open(Format(1, 8000, 8));
  Buffer a(800);
  Queue(device, a);
  ASSERT_TRUE(recorder.WaitDone(1));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(backend.Drains(), 1);
  EXPECT_EQ(backend.Drops(), 0);
}

TEST_F(WaveOutTest, VolumeAppliesToTheSoundNotYetPlayed) {
  // With 20 ms the device holds only 160 of the 4000 frames, so most of the tone is still
  // unwritten when the volume changes.
  backend.SetPaced(true, 20);
  HWAVEOUT device = Open(Format(1, 8000, 16));
  DWORD volume = 0;
  EXPECT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0xFFFFFFFFu);

  // Half a second of the sample 0x4000.
  Buffer tone(8000, 0);
  // Samples are little-endian, so the odd bytes are the high ones. The low bytes are 0 at either
  // volume, which is why the search below looks at the high byte alone.
  for (size_t i = 1; i < tone.data.size(); i += 2) tone.data[i] = 0x40;
  Queue(device, tone);
  // 400 frames of 2 bytes are the 800 bytes that must keep their level in the check below.
  ASSERT_TRUE(backend.WaitForFrames(400));
  EXPECT_EQ(waveOutSetVolume(device, 0x00000000), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0u);
  ASSERT_TRUE(recorder.WaitDone(1));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

  std::vector<BYTE> played = backend.Played();
  ASSERT_EQ(played.size(), 8000u);
  size_t first_silent = played.size();
  for (size_t i = 0; i < played.size(); i += 2) {
    if (played[i + 1] == 0) {
      first_silent = i;
      break;
    }
  }
  EXPECT_GE(first_silent, 800u);   // what was played before the change kept its level
  EXPECT_LT(first_silent, 8000u);  // and the rest was silenced
  // The change is lasting: once the first silent sample has come, no later one returns to the old
  // level.
  for (size_t i = first_silent; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

TEST_F(WaveOutTest, ADeviceThatBreaksStillHandsEveryBufferBack) {
  // The limit lies inside the second buffer, and the device refuses further writes once 150 frames
  // are taken. All three buffers must still give WOM_DONE, although fewer than their 300 frames
  // reach the device, and the close must succeed.
  backend.FailAfterFrames(150);
  HWAVEOUT device = Open(Format(1, 8000, 8));
  Buffer a(100), b(100), c(100);
  Queue(device, a);
  Queue(device, b);
  Queue(device, c);
  ASSERT_TRUE(recorder.WaitDone(3));
  EXPECT_LT(backend.FramesPlayed(), 300u);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, OpenRefusals) {
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    UINT device_id;
    DWORD flags;
    MMRESULT result;
  };
  const WAVEFORMATEX good = Format(2, 44100, 16);
  // Copies the good format and changes it, so each case differs from a working format in one
  // respect. The cases with three channels and 24 bits also set the block alignment to 6, which
  // matches them (3 × 2 and 2 × 3 bytes), so the alignment cannot be the reason for the refusal.
  auto with = [&](auto change) {
    WAVEFORMATEX f = good;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"float samples", with([](auto& f) { f.wFormatTag = 3; }), 0, CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"no channels", with([](auto& f) { f.nChannels = 0; }), 0, CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"three channels", with([](auto& f) { f.nChannels = 3, f.nBlockAlign = 6; }), 0,
       CALLBACK_FUNCTION, WAVERR_BADFORMAT},
      {"24-bit", with([](auto& f) { f.wBitsPerSample = 24, f.nBlockAlign = 6; }), 0,
       CALLBACK_FUNCTION, WAVERR_BADFORMAT},
      {"rate 0", with([](auto& f) { f.nSamplesPerSec = 0; }), 0, CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"block alignment 0", with([](auto& f) { f.nBlockAlign = 0; }), 0, CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"block alignment 3", with([](auto& f) { f.nBlockAlign = 3; }), 0, CALLBACK_FUNCTION,
       WAVERR_BADFORMAT},
      {"device 1 of 1", good, 1, CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
      {"window callback", good, 0, CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
      {"event callback", good, 0, CALLBACK_EVENT, MMSYSERR_NOTSUPPORTED},
  };
  for (const Case& c : cases) {
    // Not null at the start, so the check below proves that a refused open clears the handle.
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(0x1);
    EXPECT_EQ(waveOutOpen(&device, c.device_id, &c.format,
                          reinterpret_cast<DWORD_PTR>(&Recorder::Callback),
                          reinterpret_cast<DWORD_PTR>(&recorder), c.flags),
              c.result)
        << c.what;
    EXPECT_EQ(device, nullptr) << c.what;
  }
  // These refusals come before the backend is asked for a device, and without a WOM_OPEN.
  EXPECT_EQ(backend.Opens(), 0);
  EXPECT_TRUE(recorder.Events().empty());

  HWAVEOUT device = reinterpret_cast<HWAVEOUT>(0x1);
  EXPECT_EQ(waveOutOpen(&device, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  // A query reports that the format would work but leaves no device open, so there is nothing to
  // close.
  EXPECT_EQ(waveOutOpen(&device, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(backend.OpenDevices(), 0);
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // The format that reached the backend shows that WAVE_MAPPER led to a real open.
  EXPECT_EQ(backend.LastFormat().rate, 44100u);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, DeviceOpenErrors) {
  struct Case {
    int error;
    MMRESULT result;
  };
  // Each errno from the backend has its own wave-out result; a busy device, for one, is reported
  // as allocated.
  const Case cases[] = {{-EBUSY, MMSYSERR_ALLOCATED},
                        {-ENOENT, MMSYSERR_NODRIVER},
                        {-EINVAL, WAVERR_BADFORMAT},
                        {-EIO, MMSYSERR_ERROR}};
  const WAVEFORMATEX format = Format(1, 8000, 8);
  for (const Case& c : cases) {
    // Replaces the error of the previous round, since every case uses device 0.
    backend.SetOpenError(0, c.error);
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(0x1);
    EXPECT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), c.result) << c.error;
    EXPECT_EQ(device, nullptr);
  }
  // Device 0 still has the error -EIO from the last case, which would give MMSYSERR_ERROR.
  // MMSYSERR_NODRIVER below therefore comes from the device count.
  backend.SetDeviceCount(0);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  HWAVEOUT device = nullptr;
  EXPECT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

}  // namespace
