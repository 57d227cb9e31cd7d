// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the player tests: a fresh per-user environment, the in-process test device, a
// hidden owner window whose procedure hands MSG_WAVE_DONE to OnWaveDone, and wave files written
// on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"
#include "platform/base/types.h"
#include "tests/platform/audio/test_pcm_backend.h"

namespace alvora_test {

struct WaveHeaderFields {
  WORD tag = 1;
  WORD channels = 1;
  DWORD rate = 8000;
  WORD align = 1;
  WORD bits = 8;
};

// A canonical 44-byte header with those fields, the data size set to data.size(), then data.
std::vector<BYTE> WaveFile(const std::vector<BYTE>& data, const WaveHeaderFields& fields = {});
// Bytes whose values follow their position, so that order and completeness show.
std::vector<BYTE> Pattern(size_t size);

class WavePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes to a file of the temporary folder; answers its path in program notation.
  std::u16string WriteFile(const std::string& name, const std::vector<BYTE>& bytes);
  // Runs the owner's messages until the condition holds or the bound (5 s) ends.
  bool PumpUntil(const std::function<bool()>& condition, int timeout_ms = 5000);
  // Runs the owner's messages until the player is idle, then those still queued (completions
  // posted just before the playback ended, which find the player idle).
  bool PumpUntilIdle();
  static bool IsIdle();
  // Index of each header of the then current block that came back through MSG_WAVE_DONE, in the
  // order handled; and how many messages named no header of the block current when they came.
  std::vector<int> DoneOrder() const;
  int StrayCount() const;

  TestPcmBackend backend;
  HWND owner = nullptr;
  std::string folder;  // POSIX path of the temporary folder

 public:
  static std::vector<LPARAM> done;   // lParam of every MSG_WAVE_DONE handled
  static std::vector<BYTE*> blocks;  // the block current at each MSG_WAVE_DONE
};

}  // namespace alvora_test
