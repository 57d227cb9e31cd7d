// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in alarm sound and the high-resolution marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/res/resource_lookup.h"

namespace {

TEST(BuiltInSound, IsTheStatedCanonicalWave) {
  ResourceBytes wave = FindBytes(u"DEFAULT", u"WAVE");
  ASSERT_EQ(wave.size, 15360u);
  const BYTE* h = wave.data;
  EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(DwordAt(h + 4), 15352u);
  EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(DwordAt(h + 16), 16u);
  EXPECT_EQ(WordAt(h + 20), 1);  // PCM
  EXPECT_EQ(WordAt(h + 22), 1);  // mono
  EXPECT_EQ(DwordAt(h + 24), 8000u);
  EXPECT_EQ(DwordAt(h + 28), 8000u);
  EXPECT_EQ(WordAt(h + 32), 1);
  EXPECT_EQ(WordAt(h + 34), 8);
  EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
  EXPECT_EQ(DwordAt(h + 40), 15315u);
  EXPECT_EQ(h[15359], 0x80);  // the pad byte after the odd data chunk
}

TEST(BuiltInSound, IsAudibleAndStartsAndEndsQuietly) {
  ResourceBytes wave = FindBytes(u"DEFAULT", u"WAVE");
  ASSERT_EQ(wave.size, 15360u);
  const BYTE* samples = wave.data + 44;
  auto [low, high] = std::minmax_element(samples, samples + 15316);
  EXPECT_GT(*high - *low, 150);  // a loud sound, not near-silence
  // No click: the first and the last samples sit at the silent middle.
  EXPECT_LE(std::abs(samples[0] - 128), 8);
  EXPECT_LE(std::abs(samples[15314] - 128), 8);
}

TEST(HighResolutionMarker, IsTheWordOne) {
  ResourceBytes marker = FindBytes(u"HI_RES_AWARE", u"CEUX");
  ASSERT_EQ(marker.size, 2u);
  EXPECT_EQ(WordAt(marker.data), 1);
}

}  // namespace
