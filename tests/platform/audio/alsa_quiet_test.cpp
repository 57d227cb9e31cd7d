// SPDX-License-Identifier: GPL-3.0-or-later
// A default device that cannot be opened: the open fails with an error code, and ALSA prints
// nothing to stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/audio/play_sound.h"
#include "platform/audio/wave_out.h"
#include "tests/platform/audio/alsa_home.h"

namespace {

TEST(AlsaQuiet, AMissingDeviceFailsSilently) {
  // A card that no test machine has: ALSA's configuration functions complain loudly about it.
  std::string home =
      alvora_test::MakeAlsaHome("pcm.!default { type plug; slave.pcm \"sysdefault:7\" }\n");
  std::string log = home + "/stderr";
  int saved = dup(2);
  int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);

  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  HWAVEOUT device = reinterpret_cast<HWAVEOUT>(0x1);
  MMRESULT result = waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL);
  BOOL clicked = PlaySoundW(u"MenuCommand", nullptr, SND_ALIAS | SND_ASYNC);

  dup2(saved, 2);
  close(saved);
  close(file);
  EXPECT_NE(result, MMSYSERR_NOERROR);
  EXPECT_NE(result, WAVERR_BADFORMAT);
  EXPECT_EQ(device, nullptr);
  EXPECT_FALSE(clicked);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_TRUE(alvora_test::ReadBytes(log).empty()) << "ALSA printed to stderr";
}

}  // namespace
