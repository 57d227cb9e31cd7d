// SPDX-License-Identifier: GPL-3.0-or-later
// The player over the in-process test device and a real owner window: streaming through the eight
// rotating buffers, the end of the data, refusals, device errors, stopping and restarting, and
// late completion messages.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "alert/alert_state.h"
#include "alert/sound_file.h"
#include "alert/wave_player.h"
#include "app/data_folder.h"
#include "core/app_state.h"
#include "platform/base/file.h"
#include "platform/base/resource.h"
#include "tests/alert/wave/wave_fixture.h"

namespace alvora_test {
namespace {

std::vector<BYTE> BuiltInSamples() {
  HRSRC found = FindResourceW(nullptr, u"DEFAULT", u"WAVE");
  if (!found) return {};
  auto* bytes = static_cast<const BYTE*>(LoadResource(nullptr, found));
  return {bytes + 44, bytes + SizeofResource(nullptr, found)};
}

TEST_F(WavePlayerTest, TheBuiltInSoundIsOneBuffer) {
  std::vector<BYTE> samples = BuiltInSamples();
  ASSERT_EQ(samples.size(), 15316u);
  ASSERT_EQ(PlayWave(owner, u"", 0xFFFFFFFF), 0u);
  EXPECT_EQ(backend.LastFormat().rate, 8000u);
  EXPECT_EQ(backend.LastFormat().bits, 8u);
  EXPECT_EQ(backend.LastFormat().channels, 1u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(DoneOrder(), std::vector<int>{0});
  EXPECT_EQ(backend.Played(), samples);
  EXPECT_EQ(backend.OpenDevices(), 0);
  EXPECT_EQ(backend.Drains(), 1) << "the end of the sound is played out, not cut";
}

// The completions handled name the buffers in rotation, 0 to 7 and round again. Once the data is
// exhausted and every buffer is back the playback ends, so completions still queued then are not
// handled: what is handled is a prefix of the rotation. A buffer beyond the first eight is filled
// only in the handling of a completion, though one handling refills every buffer back by then (a
// loaded machine may see all of them back at once).
void ExpectRotation(const std::vector<int>& order, size_t buffers) {
  if (buffers > 8) {
    EXPECT_GE(order.size(), 1u);
  }
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i % 8)) << i;
}

TEST_F(WavePlayerTest, DataStreamsThroughTheRotatingBuffersInOrder) {
  const size_t sizes[] = {1, 32768, 32769, 8 * 32768, 11 * 32768 + 100};
  for (size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    done.clear();
    blocks.clear();
    int opens = backend.Opens();
    std::vector<BYTE> data = Pattern(bytes);
    std::vector<BYTE> before = backend.Played();
    ASSERT_EQ(PlayWave(owner, WriteFile("stream.wav", WaveFile(data)).c_str(), 0xFFFFFFFF), 0u);
    ASSERT_TRUE(PumpUntilIdle());
    ExpectRotation(DoneOrder(), (bytes + 32767) / 32768);
    std::vector<BYTE> played = backend.Played();
    EXPECT_EQ(std::vector<BYTE>(played.begin() + static_cast<long>(before.size()), played.end()),
              data);
    EXPECT_EQ(backend.Opens(), opens + 1);
    EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr) << "the file is closed at the end";
  }
}

// A device that takes sound faster than it plays (ALSA's file and null plugins) can hand every
// buffer back before a refill has returned; the playback must still run to the end of the data.
TEST_F(WavePlayerTest, ADeviceFasterThanRealTimeGetsTheWholeSound) {
  std::vector<BYTE> data = Pattern(30 * 32768 + 3);
  std::u16string path = WriteFile("fast.wav", WaveFile(data));
  for (int round = 0; round < 10; ++round) {
    size_t before = backend.Played().size();
    ASSERT_EQ(PlayWave(owner, path.c_str(), 0xFFFFFFFF), 0u);
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(backend.Played().size() - before, data.size()) << "round " << round;
  }
}

TEST_F(WavePlayerTest, EverythingAfterTheHeaderIsSoundIncludingLaterChunks) {
  std::vector<BYTE> file = WaveFile({0x10, 0x20, 0x30});
  const char list[] = "LIST\4\0\0\0abcd";
  file.insert(file.end(), list, list + 12);
  ASSERT_EQ(PlayWave(owner, WriteFile("list.wav", file).c_str(), 0xFFFFFFFF), 0u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(backend.Played(), std::vector<BYTE>(file.begin() + 44, file.end()));
}

TEST_F(WavePlayerTest, UnplayableFilesAreRefusedInSilence) {
  struct Case {
    const char* what;
    std::vector<BYTE> file;
  };
  auto with = [](auto change) {
    WaveHeaderFields fields;
    change(fields);
    return WaveFile(Pattern(100), fields);
  };
  std::vector<BYTE> short_file = WaveFile({});
  short_file.resize(43);
  WaveHeaderFields stereo16;
  stereo16.channels = 2, stereo16.bits = 16, stereo16.align = 4;
  const Case cases[] = {
      {"empty", {}},
      {"43 bytes", short_file},
      {"no samples", WaveFile({})},
      {"less than one frame", WaveFile({1, 2, 3}, stereo16)},
      {"0 channels", with([](auto& f) { f.channels = 0; })},
      {"rate 0", with([](auto& f) { f.rate = 0; })},
      {"block alignment 0", with([](auto& f) { f.align = 0; })},
      {"0 bits", with([](auto& f) { f.bits = 0; })},
      {"12 bits", with([](auto& f) { f.bits = 12; })},
      {"24 bits", with([](auto& f) { f.bits = 24, f.align = 3; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayWave(owner, WriteFile("bad.wav", c.file).c_str(), 0xFFFFFFFF), 1u) << c.what;
    EXPECT_TRUE(IsIdle()) << c.what;
    EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr) << c.what;
  }
  // Paths that are no regular file, or one too large to be an alarm sound, are refused at once:
  // a FIFO without a writer would hold the open for good, a device node the reads.
  ASSERT_EQ(mkfifo((folder + "/fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder + "/zero.wav");
  std::filesystem::create_symlink(folder + "/gone.wav", folder + "/dangling.wav");
  std::filesystem::create_symlink(folder + "/loop.wav", folder + "/loop.wav");
  {
    std::ofstream huge(folder + "/huge.wav", std::ios::binary);
    huge.write(reinterpret_cast<const char*>(WaveFile(Pattern(8)).data()), 52);
  }
  std::filesystem::resize_file(folder + "/huge.wav", SOUND_FILE_MAX_BYTES + 1);
  const char* const refused[] = {"",          "/fifo.wav", "/zero.wav",        "/dangling.wav",
                                 "/loop.wav", "/huge.wav", "/no/such/file.wav"};
  for (const char* name : refused) {
    EXPECT_EQ(PlayWave(owner, alvora::FromPosixPath(folder + name).c_str(), 0xFFFFFFFF), 1u)
        << name;
    EXPECT_TRUE(IsIdle()) << name;
  }
  EXPECT_EQ(backend.Opens(), 0);
  // None of them left a reader waiting, which would keep every later file from being read.
  EXPECT_EQ(PlayWave(owner, WriteFile("fine.wav", WaveFile(Pattern(10))).c_str(), 0xFFFFFFFF), 0u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(backend.Played(), Pattern(10));

  // A format the header may give but the device does not take: the device's error.
  WaveHeaderFields floating;
  floating.tag = 3;
  EXPECT_EQ(PlayWave(owner, WriteFile("float.wav", WaveFile(Pattern(8), floating)).c_str(), 0),
            static_cast<DWORD>(WAVERR_BADFORMAT));
  EXPECT_TRUE(IsIdle());
  EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr);
}

TEST_F(WavePlayerTest, AnUnopenableDeviceSilencesOneRingOnly) {
  std::u16string path = WriteFile("ring.wav", WaveFile(Pattern(500)));

  backend.SetOpenError(0, -EBUSY);
  EXPECT_EQ(PlayWave(owner, path.c_str(), 0xFFFFFFFF), static_cast<DWORD>(MMSYSERR_ALLOCATED));
  EXPECT_TRUE(IsIdle());
  EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr);
  EXPECT_TRUE(backend.Played().empty());

  // The next ring tries the device again.
  backend.SetOpenError(0, 0);
  EXPECT_EQ(PlayWave(owner, path.c_str(), 0xFFFFFFFF), 0u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(backend.Played().size(), 500u);

  // With two devices the first that opens is used.
  backend.SetDeviceCount(2);
  backend.SetOpenError(0, -EBUSY);
  EXPECT_EQ(PlayWave(owner, path.c_str(), 0xFFFFFFFF), 0u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(backend.Played().size(), 1000u);

  backend.SetDeviceCount(0);
  EXPECT_EQ(PlayWave(owner, path.c_str(), 0xFFFFFFFF), static_cast<DWORD>(MMSYSERR_NODRIVER));
  EXPECT_TRUE(IsIdle());
  EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr);
}

TEST_F(WavePlayerTest, TheVolumeIsSetBeforeAnySoundReachesTheDevice) {
  std::vector<BYTE> loud(3000, 0xFF);
  ASSERT_EQ(PlayWave(owner, WriteFile("loud.wav", WaveFile(loud)).c_str(), 0x00000000), 0u);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(backend.Played(), std::vector<BYTE>(3000, 0x80));
}

TEST_F(WavePlayerTest, IdleAndRunningVolumeAndStop) {
  EXPECT_EQ(StopWave(), 0u);
  EXPECT_EQ(App.WaveStopping, 1);
  EXPECT_EQ(StopWave(), 0u);
  EXPECT_EQ(SetWaveVolume(0x12341234), 0u);
  EXPECT_EQ(backend.Opens(), 0);

  backend.SetPaced(true);
  ASSERT_EQ(PlayWave(owner, WriteFile("long.wav", WaveFile(Pattern(80000))).c_str(), 0xFFFFFFFF),
            0u);
  EXPECT_EQ(App.WaveStopping, 0);
  EXPECT_EQ(SetWaveVolume(0x55555555), 0u);
  DWORD volume = 0;
  EXPECT_EQ(waveOutGetVolume(App.WaveDevice, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x55555555u);

  EXPECT_EQ(StopWave(), 0u);
  EXPECT_TRUE(IsIdle());
  EXPECT_EQ(App.FreeBuffers, 8);
  EXPECT_EQ(Alert.SoundSource.FileBytes, nullptr);
  EXPECT_EQ(backend.Drops(), 1) << "stopping cuts the sound";
  EXPECT_LT(backend.FramesPlayed(), 80000u);
  EXPECT_EQ(StopWave(), 0u);
}

TEST_F(WavePlayerTest, PlayingAgainCutsTheRunningSoundAndStartsTheNewOne) {
  backend.SetPaced(true);
  std::vector<BYTE> second = Pattern(2000);
  ASSERT_EQ(PlayWave(owner, WriteFile("first.wav", WaveFile(std::vector<BYTE>(80000, 1))).c_str(),
                     0xFFFFFFFF),
            0u);
  ASSERT_TRUE(backend.WaitForFrames(10));
  ASSERT_EQ(PlayWave(owner, WriteFile("second.wav", WaveFile(second)).c_str(), 0xFFFFFFFF), 0u);
  EXPECT_EQ(backend.Drops(), 1);
  ASSERT_TRUE(PumpUntilIdle());
  // The first sound is all 1s, the second starts with 0.
  std::vector<BYTE> played = backend.Played();
  size_t cut = 0;
  while (cut < played.size() && played[cut] == 1) ++cut;
  EXPECT_LT(cut, 80000u) << "the first sound was cut";
  EXPECT_EQ(std::vector<BYTE>(played.begin() + static_cast<long>(cut), played.end()), second);
}

// A device that hangs when its sound is cut: the stop gives up on it within its bounds, the next
// sound plays on a device opened anew, and the hung one's buffers, handed back once it comes
// round, touch nothing of the new playback.
TEST_F(WavePlayerTest, ADeviceThatHangsIsLeftAndTheNextSoundPlaysOnAFreshOne) {
  backend.SetPaced(true);
  ASSERT_EQ(PlayWave(owner, WriteFile("first.wav", WaveFile(std::vector<BYTE>(80000, 1))).c_str(),
                     0xFFFFFFFF),
            0u);
  ASSERT_TRUE(backend.WaitForFrames(10));
  backend.SetDropHangs(true);
  const HWAVEOUT hung = App.WaveDevice;
  const std::vector<BYTE> second = Pattern(2000);
  EXPECT_EQ(PlayWave(owner, WriteFile("second.wav", WaveFile(second)).c_str(), 0xFFFFFFFF), 0u);
  EXPECT_EQ(backend.Opens(), 2);
  ASSERT_TRUE(PumpUntilIdle());
  // Come round, the hung device hands its buffers back (into the block left to it) and closes.
  backend.SetDropHangs(false);
  EXPECT_TRUE(PumpUntil([&] { return waveOutClose(hung) == MMSYSERR_NOERROR; }));
  const std::vector<BYTE> played = backend.Played();
  ASSERT_GE(played.size(), second.size());
  EXPECT_EQ(std::vector<BYTE>(played.end() - static_cast<long>(second.size()), played.end()),
            second);
  EXPECT_EQ(StopWave(), 0u);
}

TEST_F(WavePlayerTest, LateCompletionsOfAnEndedPlaybackAreIgnored) {
  // The first playback's completions stay queued at the owner (nothing pumps) while it is
  // stopped; they arrive during the second playback.
  std::vector<BYTE> second = Pattern(3 * 32768 + 10);
  ASSERT_EQ(PlayWave(owner, WriteFile("first.wav", WaveFile(Pattern(5 * 32768))).c_str(), 0), 0u);
  auto old_block = reinterpret_cast<uintptr_t>(App.WaveBlock);
  ASSERT_TRUE(backend.WaitForFrames(5 * 32768));
  EXPECT_EQ(StopWave(), 0u);
  // Hold on to memory of the freed block's size, so that the next block is likely to lie
  // elsewhere (under AddressSanitizer the freed block is held back anyway, and touching it shows).
  void* keep_apart = std::malloc(WAVE_BLOCK_BYTES);
  size_t before = backend.Played().size();
  ASSERT_EQ(PlayWave(owner, WriteFile("second.wav", WaveFile(second)).c_str(), 0xFFFFFFFF), 0u);
  bool moved = reinterpret_cast<uintptr_t>(App.WaveBlock) != old_block;
  ASSERT_TRUE(PumpUntilIdle());
  std::free(keep_apart);
  std::vector<BYTE> played = backend.Played();
  EXPECT_EQ(std::vector<BYTE>(played.begin() + static_cast<long>(before), played.end()), second);
  if (moved) {
    ExpectRotation(DoneOrder(), 4);
    EXPECT_GE(StrayCount(), 4) << "the first playback's completions came late";
  }
  // Otherwise the late completions named headers of the new block at the same addresses, and
  // each counted as one more pass of the refill, which changes nothing: the sound above is whole.
}

TEST_F(WavePlayerTest, OnWaveDoneTouchesOnlyHeadersOfTheCurrentBlock) {
  backend.SetPaced(true);
  ASSERT_EQ(PlayWave(owner, WriteFile("long.wav", WaveFile(Pattern(80000))).c_str(), 0), 0u);
  BYTE* block = App.WaveBlock;
  std::vector<BYTE> headers(block, block + 8 * sizeof(WAVEHDR));
  WAVEHDR stranger{};
  stranger.dwFlags = WHDR_PREPARED | WHDR_DONE;
  const LPARAM strays[] = {
      reinterpret_cast<LPARAM>(&stranger),
      reinterpret_cast<LPARAM>(block + 8),                    // inside a header
      reinterpret_cast<LPARAM>(block + 8 * sizeof(WAVEHDR)),  // the first data area
      reinterpret_cast<LPARAM>(block - sizeof(WAVEHDR)),
      0,
  };
  for (LPARAM stray : strays) OnWaveDone(stray);
  EXPECT_EQ(stranger.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(std::vector<BYTE>(block, block + 8 * sizeof(WAVEHDR)), headers);
  EXPECT_EQ(App.WaveBlock, block);
  StopWave();
  OnWaveDone(reinterpret_cast<LPARAM>(block));  // idle: nothing to do
  EXPECT_TRUE(IsIdle());
}

TEST_F(WavePlayerTest, TheCurrentSoundIsTheCustomOneWhenItCanBePlayed) {
  const std::vector<BYTE> builtin = BuiltInSamples();
  struct Case {
    const char* what;
    const char* name;  // written into the data folder; null: none
    std::vector<BYTE> file;
    std::vector<BYTE> heard;
  };
  std::vector<BYTE> truncated = WaveFile(Pattern(10));
  truncated.resize(40);
  WaveHeaderFields floating;
  floating.tag = 3;
  WaveHeaderFields stereo16;
  stereo16.channels = 2, stereo16.bits = 16, stereo16.align = 4;
  WaveHeaderFields slow;
  slow.rate = 450;
  const Case cases[] = {
      {"none", nullptr, {}, builtin},
      {"a custom wave", "CurrentAlarmSound.wav", WaveFile(Pattern(1700)), Pattern(1700)},
      {"any extension", "CurrentAlarmSound.snd", WaveFile(Pattern(1600)), Pattern(1600)},
      // Shorter than a ring (0.2 s, 1600 bytes at 8000 one-byte frames a second): a click.
      {"one frame", "CurrentAlarmSound.wav", WaveFile({0x42}), builtin},
      {"one stereo 16-bit frame", "CurrentAlarmSound.wav", WaveFile({1, 2, 3, 4}, stereo16),
       builtin},
      {"just under 0.2 s", "CurrentAlarmSound.wav", WaveFile(Pattern(1599)), builtin},
      {"0.2 s at a low rate", "CurrentAlarmSound.wav", WaveFile(Pattern(90), slow), Pattern(90)},
      {"a broken custom file", "CurrentAlarmSound.wav", truncated, builtin},
      {"a format the device refuses", "CurrentAlarmSound.wav", WaveFile(Pattern(8), floating),
       builtin},
  };
  WCHAR data_folder[MAX_PATH];
  ASSERT_TRUE(GetDataFolder(nullptr, u"Alvora", data_folder, TRUE));
  const std::string posix = alvora::ToPosixPath(data_folder);
  for (const Case& c : cases) {
    std::filesystem::remove_all(posix);
    std::filesystem::create_directories(posix);
    if (c.name) {
      std::ofstream(posix + c.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file.data()),
                 static_cast<std::streamsize>(c.file.size()));
    }
    size_t before = backend.Played().size();
    EXPECT_EQ(PlayCurrentSound(owner, 0xFFFFFFFF), 0u) << c.what;
    ASSERT_TRUE(PumpUntilIdle()) << c.what;
    std::vector<BYTE> played = backend.Played();
    EXPECT_EQ(std::vector<BYTE>(played.begin() + static_cast<long>(before), played.end()), c.heard)
        << c.what;
  }
}

}  // namespace
}  // namespace alvora_test
