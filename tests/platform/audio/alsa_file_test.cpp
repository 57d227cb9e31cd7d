// SPDX-License-Identifier: GPL-3.0-or-later
// The real ALSA path, with the default device routed to ALSA's file plugin: the bytes that reach
// the device are the samples scaled by the volume word.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/play_sound.h"
#include "platform/audio/wave_out.h"
#include "platform/base/error.h"
#include "tests/platform/audio/alsa_home.h"

namespace {

// Filled in by the environment's SetUp, which runs before the first test. The file plugin writes
// here, and the tests read it back once the sound has been played.
std::string out_path;

class AlsaEnvironment : public ::testing::Environment {
 public:
  // The output file lies inside the temporary home, so the home has to exist before the
  // configuration can name it. That is why MakeAlsaHome first gets an empty configuration and
  // .asoundrc is then overwritten. The temporary stream is closed at the end of its statement, so
  // the text is on disk before a test opens a device.
  void SetUp() override {
    std::string home = alvora_test::MakeAlsaHome("");
    out_path = home + "/OUT";
    std::ofstream(home + "/.asoundrc") << alvora_test::FilePluginConfig(out_path);
  }
};
// The variable exists only so that the registration runs during static initialisation, ahead of
// RUN_ALL_TESTS. GoogleTest owns the environment and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

// Atomic because the callback may raise it on another thread while the test polls it. Each test
// that counts sets it to 0 before opening its device.
std::atomic<int> done_count{0};
void CALLBACK CountDone(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (message == WOM_DONE) ++done_count;
}

// Polls about once a millisecond for at least five seconds, so a lost callback fails the test and
// does not hang it. The last check catches a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Plays `samples` in one buffer at `volume` and answers what the device wrote.
std::vector<BYTE> PlayThroughAlsa(WORD channels, WORD bits, DWORD volume,
                                  std::vector<BYTE> samples) {
  // Bytes per frame: 2 channels of 16 bits give 4, and so 32000 bytes a second at 8000 Hz.
  WORD align = static_cast<WORD>(channels * bits / 8);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, 8000, 8000u * align, align, bits, 0};
  HWAVEOUT device = nullptr;
  done_count = 0;
  EXPECT_EQ(waveOutOpen(&device, 0, &format, reinterpret_cast<DWORD_PTR>(&CountDone), 0,
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // EXPECT_EQ does not stop the function, so this keeps a null handle out of the calls below. The
  // empty result then also fails the caller's comparison.
  if (!device) return {};
  EXPECT_EQ(waveOutSetVolume(device, volume), MMSYSERR_NOERROR);
  // The header and the samples are locals that the device uses until WOM_DONE, so the wait below
  // must come before the function returns.
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(samples.data());
  header.dwBufferLength = static_cast<DWORD>(samples.size());
  EXPECT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_TRUE(WaitFor([] { return done_count.load() == 1; }));
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  // Read after the close, so that sound still held by the device has reached the file.
  return alvora_test::ReadBytes(out_path);
}

std::vector<BYTE> Le16(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) {
    // Going through the unsigned type keeps the bit pattern and makes the shift fill with zeros:
    // −1000 becomes 0xFC18 and is stored as 18 FC.
    auto w = static_cast<uint16_t>(static_cast<int16_t>(v));
    bytes.push_back(static_cast<BYTE>(w & 0xFF));
    bytes.push_back(static_cast<BYTE>(w >> 8));
  }
  return bytes;
}

TEST(AlsaFile, TheDeviceGetsTheSamplesScaledByTheVolumeWord) {
  struct Case {
    const char* what;
    WORD channels, bits;
    DWORD volume;
    std::vector<BYTE> in, out;
  };
  // 8-bit samples are unsigned around 0x80, so 0xFF counts as +127 and 0x00 as −128. Results are
  // cut towards zero: a quarter of 127 is 31.75, which becomes 31 and is stored as 0x9F. In the
  // same way 32767 at a quarter gives 8191, not 8192.
  const Case cases[] = {
      {"8-bit mono, full", 1, 8, 0xFFFFFFFF, {0x00, 0x80, 0xFF, 0x10}, {0x00, 0x80, 0xFF, 0x10}},
      // Mono takes the low word: 127 × 0x8000 / 0xFFFF = 63, −128 → −64.
      {"8-bit mono, half", 1, 8, 0x00008000, {0xFF, 0x00, 0x80}, {0xBF, 0x40, 0x80}},
      {"8-bit mono, silent", 1, 8, 0, {0xFF, 0x00, 0x12}, {0x80, 0x80, 0x80}},
      // Left (low word) a quarter, right (high word) a half.
      {"8-bit stereo", 2, 8, 0x80004000, {0xFF, 0xFF, 0x00, 0x00}, {0x9F, 0xBF, 0x60, 0x40}},
      {"16-bit mono, full", 1, 16, 0xFFFFFFFF, Le16({1000, -32768, 32767}),
       Le16({1000, -32768, 32767})},
      {"16-bit stereo", 2, 16, 0x80004000, Le16({1000, -1000, 32767, -32768}),
       Le16({250, -500, 8191, -16384})},
      {"16-bit stereo, silent", 2, 16, 0, Le16({1000, -1000}), Le16({0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayThroughAlsa(c.channels, c.bits, c.volume, c.in), c.out) << c.what;
  }
}

TEST(AlsaFile, ALongSoundIsWrittenWholeAndInOrder) {
  // 100000 frames in several buffers, each byte its index modulo 251.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  HWAVEOUT device = nullptr;
  done_count = 0;
  ASSERT_EQ(waveOutOpen(&device, 0, &format, reinterpret_cast<DWORD_PTR>(&CountDone), 0,
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<BYTE> all(100000);
  // 251 does not divide the buffer length of 25000, so the four buffers start with different
  // values (0, 151, 51 and 202). A swapped, lost or repeated buffer therefore shows in the
  // comparison.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<BYTE>(i % 251);
  // Sized once before the loop, because a vector that grew would move headers that are already
  // queued.
  std::vector<WAVEHDR> headers(4);
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i] = WAVEHDR{};
    headers[i].lpData = reinterpret_cast<LPSTR>(all.data() + i * 25000);
    headers[i].dwBufferLength = 25000;
    ASSERT_EQ(waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(WaitFor([] { return done_count.load() == 4; }));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(alvora_test::ReadBytes(out_path), all);
}

TEST(AlsaFile, MenuCommandClick) {
  ::unlink(out_path.c_str());
  // SND_SYNC returns after the sound has been played, so the file can be read straight away.
  EXPECT_TRUE(PlaySoundW(u"MenuCommand", nullptr, SND_ALIAS | SND_SYNC));
  std::vector<BYTE> click = alvora_test::ReadBytes(out_path);
  ASSERT_GT(click.size(), 200u);
  EXPECT_NE(click, std::vector<BYTE>(click.size(), 0)) << "the click is not silence";

  ::unlink(out_path.c_str());
  EXPECT_TRUE(PlaySoundW(u"MenuCommand", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT));
  // The asynchronous call returns early, so the file is polled until it is as long as the
  // synchronous click. Its bytes are compared only after the waiting call below.
  EXPECT_TRUE(WaitFor([&] { return alvora_test::ReadBytes(out_path).size() == click.size(); }));
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));  // waits for the player to finish
  EXPECT_EQ(alvora_test::ReadBytes(out_path), click);

  // A value that differs from the expected code, so the last check proves that a refused call
  // really set the error.
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(PlaySoundW(u"NoSuchAlias", nullptr, SND_ALIAS | SND_NODEFAULT));
  EXPECT_FALSE(PlaySoundW(u"\\tmp\\x.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

}  // namespace
